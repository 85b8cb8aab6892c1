#pragma once

// Fetching one file over HTTPS or HTTP into a local file, with a time-out
// and a size cap, for --refresh.

#include <QString>

namespace convert {

struct DownloadLimits {
    // Seconds to connect, and seconds without a byte before a transfer
    // counts as stalled; the whole transfer may take 20 times as long.
    int timeoutSeconds = 30;
    // The most bytes a file may have: Japan Post's are some 2 MB.
    qint64 maxBytes = qint64(64) * 1024 * 1024;
    // Redirects followed before giving up.
    long maxRedirects = 5;
};

// Whether `source` is an http:// or https:// address (case aside).
bool isWebAddress(const QString &source);

// Fetches url into the file `path`, made anew. Throws Failure naming the url
// and the reason; the file may then be left half written.
void download(const QString &url, const QString &path, const DownloadLimits &limits);

}  // namespace convert

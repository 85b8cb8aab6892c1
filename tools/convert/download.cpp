// Downloads through libcurl's easy interface, one file at a time.
//
// - Only HTTPS and HTTP, for the address and for every redirect; a redirect
//   from an https:// address may only lead to another https:// one. At most
//   maxRedirects redirects are followed.
// - A connection not made within the time-out, a transfer that moves less
//   than a byte a second for as long, and one that takes more than 20 times
//   as long in all, are failures ("timed out").
// - The size cap holds whether the server sends a length (libcurl refuses
//   the file at once) or not (the writer stops at the cap).
// - An HTTP status of 400 or more is a failure naming the status.
// - Proxies come from the usual environment variables (https_proxy, ...),
//   as libcurl reads them; TLS certificates are checked against the system's.
// The messages are the program's own, with libcurl's words added only where
// no case of its own fits.

#include "download.h"

#include "failure.h"

#include "generated/version.h"

#include <QFile>

#include <curl/curl.h>

#include <memory>

namespace convert {

namespace {

struct EasyCloser {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};

struct Sink {
    QFile *file;
    qint64 maxBytes;
    qint64 written = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

size_t writeChunk(char *data, size_t size, size_t count, void *user)
{
    Sink &sink = *static_cast<Sink *>(user);
    const qint64 n = qint64(size * count);
    if (sink.written + n > sink.maxBytes) {
        sink.tooLarge = true;
        return 0;  // libcurl stops with CURLE_WRITE_ERROR
    }
    if (sink.file->write(data, n) != n) {
        sink.writeFailed = true;
        return 0;
    }
    sink.written += n;
    return size_t(n);
}

QString mebibytes(qint64 bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
}

void initialiseOnce()
{
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    if (!done)
        throw Failure{QStringLiteral("libcurl"), 0, QStringLiteral("cannot be initialised")};
}

// The transfer's options: the address, the protocols, the limits, where
// the bytes and libcurl's error text go. The protocol limits are checked: a
// libcurl too old for them would follow any redirect.
void configure(CURL *c, const QByteArray &address, const DownloadLimits &limits, char *errorText, Sink &sink)
{
    static const QByteArray agent = QByteArrayLiteral("pellarin-convert/") + QByteArray::number(PELLARIN_VERSION_MAJOR)
        + '.' + QByteArray::number(PELLARIN_VERSION_MINOR) + '.' + QByteArray::number(PELLARIN_VERSION_REVISION);
    const bool secure = address.toLower().startsWith("https://");
    const long seconds = limits.timeoutSeconds;
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    if (curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK
        || curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") != CURLE_OK)
        throw Failure{QString::fromUtf8(address), 0,
                      QStringLiteral("this libcurl cannot limit the protocols (7.85 or later is needed)")};
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, seconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, seconds * 20);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBytes));
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeChunk);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
}

// Why a transfer failed, in the program's words where it has its own.
QString failureText(CURL *c, CURLcode result, const char *errorText, const DownloadLimits &limits)
{
    const QString libraryWords = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(result));
    const long seconds = limits.timeoutSeconds;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    switch (result) {
    case CURLE_HTTP_RETURNED_ERROR:
        return QStringLiteral("the server answered HTTP status %1").arg(status);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("timed out (no progress for %1 s, or over %2 s in all): ").arg(seconds).arg(seconds * 20)
            + libraryWords;
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("more than %1 redirects").arg(limits.maxRedirects);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("only https:// and http:// are fetched: ") + libraryWords;
    default:
        return libraryWords;
    }
}

}  // namespace

bool isWebAddress(const QString &source)
{
    return source.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)
        || source.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive);
}

void download(const QString &url, const QString &path, const DownloadLimits &limits)
{
    initialiseOnce();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Failure{path, 0, QStringLiteral("cannot write: ") + file.errorString()};

    const std::unique_ptr<CURL, EasyCloser> easy(curl_easy_init());
    if (!easy)
        throw Failure{url, 0, QStringLiteral("cannot start a download (libcurl)")};
    const QByteArray address = url.toUtf8();
    char errorText[CURL_ERROR_SIZE] = {};
    Sink sink{&file, limits.maxBytes};
    configure(easy.get(), address, limits, errorText, sink);

    const CURLcode result = curl_easy_perform(easy.get());
    if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw Failure{url, 0, QStringLiteral("larger than %1: refused").arg(mebibytes(limits.maxBytes))};
    if (sink.writeFailed)
        throw Failure{path, 0, QStringLiteral("cannot write: ") + file.errorString()};
    if (result != CURLE_OK)
        throw Failure{url, 0, failureText(easy.get(), result, errorText, limits)};
    if (!file.flush())
        throw Failure{path, 0, QStringLiteral("cannot write: ") + file.errorString()};
}

}  // namespace convert

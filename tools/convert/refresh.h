#pragma once

// --refresh: Japan Post's newest full files fetched (or taken from a folder),
// checked, converted into a release folder of the data root and switched to
// in one step (dataroot.h).

#include "download.h"

#include <QString>
#include <QStringList>

namespace convert {

// Japan Post's own download addresses: the town file, the office file.
inline constexpr char JapanPostKenAll[] = "https://www.post.japan-post.jp/zipcode/dl/kogaki/zip/ken_all.zip";
inline constexpr char JapanPostJigyosyo[] = "https://www.post.japan-post.jp/zipcode/dl/jigyosyo/zip/jigyosyo.zip";

struct RefreshOptions {
    QString dataRoot;
    // An http:// or https:// base address, or a local folder, holding
    // ken_all.zip and jigyosyo.zip; empty: Japan Post's own addresses.
    QString from;
    // Take a release that has far fewer records than the current one.
    bool force = false;
    DownloadLimits limits;
    // Added to the refusal of a data root without write access.
    QString howToRun;
};

struct RefreshResult {
    bool switched = false;  // false: the release was the current one already
    QString release;        // its name (the release folder's)
    qsizetype files = 0;
    qsizetype records = 0;
    qsizetype previousRecords = 0;  // the current release's before the switch
    QStringList leftOver;           // older release folders that could not be removed
};

// A release losing more than this share of the current one's records (in
// per cent) is refused unless forced.
inline constexpr int MaxLossPercent = 2;

// Runs a refresh. Throws Failure, and then the current data is as it was.
RefreshResult refresh(const RefreshOptions &options);

}  // namespace convert

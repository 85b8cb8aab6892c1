#pragma once

// Reading the converter's inputs: a plain CSV file, or a zip archive whose
// CSV members are the inputs (Japan Post's downloads as they are).

#include "converter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace convert {

// The most bytes one input may hold, plain or inflated, and all of a zip's
// CSV members together: some 1.8 times Japan Post's largest file
// (utf_ken_all.csv, 18 MB), room for KEN_ALL.CSV and utf_ken_all.csv in one
// archive. A zip bomb stops here without inflating more.
inline constexpr qint64 MaxInputBytes = 32 * 1024 * 1024;
// The most members a zip archive may have (Japan Post's hold one).
inline constexpr qint64 MaxZipMembers = 64;

struct InputPart {
    QString file;    // for messages: the path, or "path:MEMBER" for a zip's member
    QString source;  // for comment lines: "KEN_ALL.CSV", or "KEN_ALL.CSV in ken_all.zip"
    QByteArray bytes;
    // A zip member's modification time as the archive records it (local
    // time, as zip archives keep it); invalid for a plain file.
    QDateTime modified;
};

// Reads a file named on the command line. Throws Failure naming it, or
// naming it as `shownAs` where that is given (the address it came from).
std::vector<InputPart> readInput(const QString &path, const QString &shownAs = {});

// The same on bytes already read (a zip is recognised by its signature).
std::vector<InputPart> readInputBytes(const QString &path, const QByteArray &bytes);

}  // namespace convert

#pragma once

// Small helpers shared by the tests: data files written as CP932 bytes.

#include "data/datawriter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QStringList>

namespace fixtures {

inline QByteArray cp932(const QString &text)
{
    QStringEncoder enc("windows-31j");
    return enc.encode(text);
}

inline QString writeBytes(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fixture %s", qPrintable(path));
    f.write(bytes);
    return path;
}

// A data file as the program's writer makes it: the header, a comment, the
// section line, then the record lines, CR LF.
inline QString writeDataFile(const QString &dir, const QString &name, const QString &section,
                             const QStringList &records)
{
    char32_t bad = 0;
    const QByteArray bytes = DataFormat::dataFileBytes(section, records, {QStringLiteral("test")}, &bad);
    if (bad)
        qFatal("fixture %s: U+%04X has no code page 932 form", qPrintable(name), uint(bad));
    return writeBytes(dir, name, bytes);
}

}  // namespace fixtures

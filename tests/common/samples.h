#pragma once

// The bundled data files (PELLARIN_SAMPLES_DIR) as a list for the loader.

#include <QDir>
#include <QStringList>

namespace samples {

// DataFiles style: entry 0 unused, then every .qnr file in name order, the
// whole list `times` times.
inline QStringList dataFiles(int times = 1)
{
    const QDir dir(QStringLiteral(PELLARIN_SAMPLES_DIR));
    const QStringList names = dir.entryList({QStringLiteral("*.qnr")}, QDir::Files, QDir::Name);
    QStringList files{QString()};
    for (int t = 0; t < times; ++t)
        for (const QString &n : names)
            files << dir.filePath(n);
    return files;
}

}  // namespace samples

#pragma once

// Where a data file's records came from, as the converter names it in the
// file's preamble: the line ";source: KEN_ALL.CSV in ken_all.zip, released by
// Japan Post on 2026-05-29". The tools' --version tells the data's release
// from it.

#include <QString>
#include <QStringList>

// The text after "source: " of the file's first such preamble line; empty
// when the file names none or is no readable data file.
QString dataFileSource(const QString &fileName);

// The first of the files that names its source, as "SOURCE (FILE)"; or why
// none does ("no data files listed", "FILE: not a regular file", …).
QString describeDataSource(const QStringList &fileNames);

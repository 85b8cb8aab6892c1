#pragma once

// Japan Post's monthly difference files applied to a folder of data files:
// ADD_YYMM and JADDYYMM add rows, DEL_YYMM and JDELYYMM remove them, told by
// the file name. The folder's data files are read by the loader's rules
// (data/datafile.h: CR LF, CR or LF line ends alike) and written anew by the
// converter's writer, their comment lines kept and one added.

#include "converter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

namespace convert {

enum class Difference { None, Add, Remove };

// What a file's name makes it.
Difference differenceKind(const QString &path);

// A data file's parts, as an update rewrites them.
struct DataFileParts {
    QStringList comments;  // the preamble's comment lines, without the ";"
    QString section;
    QStringList records;  // number field + own text
};

// Reads a data file's parts by the loader's rules. Throws Failure naming
// `file` when it is not a data file, or when a line before the section line
// is neither blank nor a comment (it could not be written back).
DataFileParts dataFileParts(const QString &file, const QByteArray &bytes);

// Monthly difference files applied to a folder's data files.
//   existing: the folder's data files by name (only those needed are read)
//   added, removed: the converted ADD and DEL files
// Returns the changed data files' new bytes by name. Refuses (Failure) when a
// data file the differences touch is missing, when a removed record is not
// in its file, or when an added one is already there.
std::map<QString, QByteArray> applyDifferences(const QString &folder, const std::map<QString, QByteArray> &existing,
                                               const Converter &added, const Converter &removed,
                                               const QStringList &differenceNames);

}  // namespace convert

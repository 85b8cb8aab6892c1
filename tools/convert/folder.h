#pragma once

// The folder of data files: the files an update needs read from it, and
// every file written into it at once.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>

namespace convert {

// The named files of the folder that exist, by name. Throws Failure when one
// cannot be read.
std::map<QString, QByteArray> readFolderFiles(const QString &folder, const QStringList &names);

// Writes every file under a temporary name first, the renames last, so that
// a run that fails leaves the folder as it was (the folder is made if need
// be). False, after saying why on standard error, when something could not
// be written.
bool writeFolderFiles(const QString &folder, const std::map<QString, QByteArray> &files);

}  // namespace convert

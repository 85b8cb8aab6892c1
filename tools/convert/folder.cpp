/*
 * Reads the data files an update needs and writes a converted set into a folder. readFolderFiles
 * returns only the named files that exist, so a caller finds missing ones by their absence.
 * writeFolderFiles writes each file to a QSaveFile and renames none until all were written, so a
 * failed write changes nothing that was already in the folder.
 */
#include "folder.h"

#include "failure.h"
#include "options.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <memory>
#include <vector>

namespace convert {

std::map<QString, QByteArray> readFolderFiles(const QString &folder, const QStringList &names)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : names) {
        QFile f(QDir(folder).filePath(name));
        // A name given twice is read once, and a file that does not exist is left out rather than
        // refused.
        if (files.count(name) || !f.exists())
            continue;
        if (!f.open(QIODevice::ReadOnly))
            throw Failure{f.fileName(), 0, QStringLiteral("cannot read: %1").arg(f.errorString())};
        files[name] = f.readAll();
    }
    return files;
}

bool writeFolderFiles(const QString &folder, const std::map<QString, QByteArray> &files)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        say(QStringLiteral("%1: cannot create the output folder").arg(folder));
        return false;
    }
    // Every QSaveFile stays open until all writes succeed; an early return destroys them
    // uncommitted, which discards their temporary files.
    std::vector<std::unique_ptr<QSaveFile>> outs;
    for (const auto &[name, data] : files) {
        auto out = std::make_unique<QSaveFile>(dir.filePath(name));
        if (!out->open(QIODevice::WriteOnly) || out->write(data) != data.size()) {
            say(QStringLiteral("%1: cannot write: %2").arg(out->fileName(), out->errorString()));
            return false;
        }
        outs.push_back(std::move(out));
    }
    // Renames begin only after every file was written in full.
    for (const auto &out : outs) {
        if (!out->commit()) {
            say(QStringLiteral("%1: cannot write: %2").arg(out->fileName(), out->errorString()));
            return false;
        }
    }
    return true;
}

}  // namespace convert

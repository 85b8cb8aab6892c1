// Reading data files into the town table (townfiles.h).

#include "townfiles.h"

#include "data/datafile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace address {

// Each file goes through the same checks in order: it must exist, be a regular file, open, read
// fully and parse. A file that fails any check is added to the returned problems under its given
// name, and the loop moves on to the next file.
std::vector<FileProblem> addDataFiles(TownTable &table, const QStringList &files)
{
    std::vector<FileProblem> problems;
    QSet<QByteArray> seen;
    // Opened through their folders resolved once, now (data/datafile.h).
    const QStringList opened = resolveFolders(files);
    // opened[i] is the path used for files[i], while problems report the name as it was given.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &name = files[i];
        QFile file(opened[i]);
        const QFileInfo info(opened[i]);
        if (name.isEmpty() || !info.exists()) {
            problems.push_back({name, QStringLiteral("No such file or directory")});
            continue;
        }
        if (!info.isFile()) {
            problems.push_back({name, QStringLiteral("not a regular file")});
            continue;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            problems.push_back({name, file.errorString()});
            continue;
        }
        const QByteArray bytes = file.readAll();
        // Checked after readAll so that a failed read is reported instead of being parsed.
        if (file.error() != QFileDevice::NoError) {
            problems.push_back({name, file.errorString()});
            continue;
        }
        RecordTable records;
        const FileOutcome outcome = ReadDataBytes(bytes, records);
        // Only WrongHeader gets the header message; any other outcome that is not Read is reported
        // as having no section line.
        if (outcome != FileOutcome::Read) {
            problems.push_back({name, outcome == FileOutcome::WrongHeader
                                          ? QStringLiteral("not a data file (its first line is not QUENTAR@V2)")
                                          : QStringLiteral("not a data file (no section line)")});
            continue;
        }
        // Two hashes and the size: a file listed again, not one that merely looks alike.
        const QByteArray digest = QByteArray::number(bytes.size()) + ':' + QByteArray::number(qHash(bytes, 0)) + ':'
                                  + QByteArray::number(qHash(bytes, 0x9e3779b9));
        // A repeated file is skipped silently: it is not a problem, and its records are dropped.
        if (seen.contains(digest))
            continue;
        seen.insert(digest);
        DataFileContent head;
        // The head is read only for its section text, which becomes the prefecture key in
        // table.add.
        readDataHead(bytes, head);
        table.add(head.section, std::move(records));
    }
    return problems;
}

}  // namespace address

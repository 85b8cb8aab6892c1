/*
 * Rewrites a folder's data files with Japan Post's monthly differences, and tells a difference
 * file by its name. For each data file named by a section of either converted input, in name
 * order, applyDifferences reads the folder's bytes by the loader's rules, checks that they hold
 * the same section, takes the removed records out of a set of lines and puts the added ones in,
 * then encodes the sorted result with the preamble's comments and one line naming the difference
 * files. Any check that fails throws Failure, so nothing is returned half applied.
 */
#include "differences.h"

#include "data/datafile.h"
#include "data/dataformat.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace convert {

namespace {

// The data files the differences touch, in name order.
QStringList touchedFiles(const Converter &added, const Converter &removed)
{
    QStringList touched;
    // A name in both converters is listed once; the order taken here does not matter, since the
    // list is sorted next.
    for (const Converter *c : {&removed, &added})
        for (const auto &[name, s] : c->sections())
            if (!touched.contains(name))
                touched += name;
    std::sort(touched.begin(), touched.end());
    return touched;
}

// Takes the removed section's records out of lines; each must be there
// (once, however often it is listed).
void removeRecords(QSet<QString> &lines, const Section &removed, const QString &path)
{
    QSet<QString> gone;
    for (const Record &r : removed.records) {
        // A record listed twice in the DEL input is removed once; without this skip, the second
        // listing would be missing from lines and fail.
        if (gone.contains(r.line))
            continue;
        if (!lines.remove(r.line))
            throw Failure{r.file, r.row,
                          QStringLiteral("record %1 is not in %2: is the folder older than the difference file, "
                                         "or updated with it already?")
                              .arg(r.line, path)};
        gone.insert(r.line);
    }
}

// Puts the added section's records into lines; none may be there already.
void addRecords(QSet<QString> &lines, const Section &added, const QString &path)
{
    QSet<QString> fresh;
    for (const Record &r : added.records) {
        // A record listed twice in the ADD input is added once; without the fresh set, its second
        // listing would be found in lines and refused.
        if (fresh.contains(r.line))
            continue;
        if (lines.contains(r.line))
            throw Failure{
                r.file, r.row,
                QStringLiteral("record %1 is in %2 already: is the folder updated with the difference file already?")
                    .arg(r.line, path)};
        lines.insert(r.line);
        fresh.insert(r.line);
    }
}

}  // namespace

Difference differenceKind(const QString &path)
{
    // Only the file's own name counts, in any case: "add_2401.csv" is Add, and a folder named DEL_
    // in the path does not change the result.
    const QString name = QFileInfo(path).fileName().toUpper();
    if (name.startsWith(QStringLiteral("ADD_")) || name.startsWith(QStringLiteral("JADD")))
        return Difference::Add;
    if (name.startsWith(QStringLiteral("DEL_")) || name.startsWith(QStringLiteral("JDEL")))
        return Difference::Remove;
    return Difference::None;
}

DataFileParts dataFileParts(const QString &file, const QByteArray &bytes)
{
    DataFileContent content;
    switch (readDataContent(bytes, content)) {
    case FileOutcome::Read:
        break;
    case FileOutcome::NoSectionLine:
        throw Failure{file, 0, QStringLiteral("no section line")};
    default:
        throw Failure{
            file, 1,
            QStringLiteral("not a data file: the first line is not %1").arg(QLatin1StringView(DataFormat::Header))};
    }
    DataFileParts parts;
    for (qsizetype i = 0; i < content.preamble.size(); ++i) {
        const QStringView t = trimBlanks(content.preamble[i]);
        if (t.startsWith(DataFormat::CommentMarker))
            parts.comments += t.sliced(1).toString();
        else if (!t.isEmpty())
            throw Failure{file, i + 2, QStringLiteral("unexpected line before the section line")};
    }
    parts.section = content.section;
    parts.records = content.records;
    return parts;
}

std::map<QString, QByteArray> applyDifferences(const QString &folder, const std::map<QString, QByteArray> &existing,
                                               const Converter &added, const Converter &removed,
                                               const QStringList &differenceNames)
{
    std::map<QString, QByteArray> out;
    for (const QString &name : touchedFiles(added, removed)) {
        const QString path = folder + u'/' + name;
        const auto removedSection = removed.sections().find(name);
        const auto addedSection = added.sections().find(name);
        const bool removes = removedSection != removed.sections().end();
        const bool adds = addedSection != added.sections().end();
        // One of the two sections exists, as the name came from touchedFiles; errors about the
        // whole file point at its first source row.
        const Section &first = removes ? removedSection->second : addedSection->second;
        const auto it = existing.find(name);
        if (it == existing.end())
            throw Failure{first.firstFile, first.firstRow,
                          QStringLiteral("%1 does not exist: a difference file updates a folder converted from Japan "
                                         "Post's full files; convert those first (--out %2)")
                              .arg(path, folder)};
        DataFileParts parts = dataFileParts(path, it->second);
        if (parts.section != first.name)
            throw Failure{first.firstFile, first.firstRow,
                          QStringLiteral("%1 holds %2, not %3").arg(path, parts.section, first.name)};
        // A set drops duplicate records of the existing file and loses their order, which the sort
        // below restores.
        QSet<QString> lines(parts.records.begin(), parts.records.end());
        // Removing before adding lets one record be in both DEL and ADD: it must be in the file,
        // and it stays there.
        if (removes)
            removeRecords(lines, removedSection->second, path);
        if (adds)
            addRecords(lines, addedSection->second, path);
        QStringList records(lines.begin(), lines.end());
        std::sort(records.begin(), records.end());
        // Comments build up, one more line for each update applied to the file.
        parts.comments += QStringLiteral("updated with ") + differenceNames.join(QStringLiteral(", "));
        out[name] = encodeDataFile(path, parts.section, records, parts.comments);
    }
    return out;
}

}  // namespace convert

/*
 * Runs pellarin-find's searches over data files and writes their hits. The dump, number and loose
 * searches load every record into the workspace's table, keep those that match and have a text,
 * sort them into list order and write them. The exact search instead hands the files to two
 * workers, each filling its own ResultLines part and sorting it when done; the parts are then
 * merged while they are written. Each search reports, in an Outcome, whether every file could be
 * used, how many hits there were and whether output succeeded.
 */
#include "searches.h"

#include "bytesearch.h"
#include "tools/find/loose/loosefold.h"
#include "numberkey.h"
#include "resultlines.h"
#include "workers.h"

#include "search/listorder.h"

namespace {

// The records of the files, in load order, in table; whether all could be used.
bool loadTable(const QStringList &files, RecordTable &table)
{
    // A single worker with no finishing step, so every file's records end up in the one table.
    return handleFiles(files, {Worker{[&](QByteArrayView bytes) { return ReadDataBytes(bytes, table); }, {}}});
}

// A search over the files' record table: the records that have a text and
// that matches(i) takes, in list order, each written by write(i).
template <typename Matches, typename Write>
Outcome searchTable(const QStringList &files, Workspace &space, Output &out, Matches matches, Write write)
{
    Outcome o;
    o.allUsable = loadTable(files, space.table);
    const RecordTable &table = space.table;
    HitList hits;
    // Record indexes run from 1 to DataCount() inclusive; records without a text are never hits.
    for (qsizetype i = 1; i <= table.DataCount(); ++i)
        if (!table.DataTexts(i).isEmpty() && matches(i))
            hits.push_back(std::uint32_t(i));
    ListOrder::sortRecords(table, hits);
    for (const std::uint32_t i : hits)
        write(i);
    o.found = qsizetype(hits.size());
    // Nothing is written before every file is loaded and the hits are sorted.
    o.written = out.finish();
    return o;
}

}  // namespace

Outcome dumpRecords(const QStringList &files, Workspace &space, Output &out)
{
    Outcome o;
    o.allUsable = loadTable(files, space.table);
    // Every record is written in table order, including those without a text, unsorted and
    // uncounted.
    for (qsizetype i = 1; i <= space.table.DataCount(); ++i)
        out.record(space.table, i);
    o.written = out.finish();
    return o;
}

Outcome findNumbers(const QStringList &files, const QString &digits, bool color, Workspace &space, Output &out)
{
    const RecordTable &table = space.table;
    return searchTable(
        files, space, out, [&](qsizetype i) { return numberFieldMatches(table.DataNums(i), digits); },
        [&](qsizetype i) {
            qsizetype length = 0;
            // The match is tested again to learn how long it is, and that prefix of the number
            // field is marked. A length of 0 writes the record without a mark.
            if (color && numberFieldMatches(table.DataNums(i), digits, &length) && length > 0)
                out.record(table, i, {{0, length}});
            else
                out.record(table, i);
        });
}

Outcome findLoose(const QStringList &files, const QString &key, bool color, Workspace &space, Output &out)
{
    const RecordTable &table = space.table;
    // An empty fold matches no record, rather than every one.
    const QString folded = looseFoldText(key);
    return searchTable(
        files, space, out,
        [&](qsizetype i) { return !folded.isEmpty() && looseFoldText(table.DataTexts(i)).contains(folded); },
        [&](qsizetype i) { out.record(table, i, {}, color ? looseMatches(table.DataTexts(i), folded) : Ranges{}); });
}

Outcome findExact(const QStringList &files, const QString &key, bool color, Workspace &space, Output &out)
{
    const ByteKey byteKey(key);
    // Each worker captures its part by reference, and its finishing step sorts that part, so both
    // parts are sorted before forEachInOrder().
    ResultLines(&parts)[2] = space.exactHits;
    std::vector<Worker> workers;
    for (ResultLines &part : parts)
        workers.push_back(
            {[&](QByteArrayView bytes) { return findInDataBytes(bytes, byteKey, part); }, [&part] { part.sort(); }});
    Outcome o;
    o.allUsable = handleFiles(files, workers);
    // Equal lines are the same bytes, so which part a file fell to cannot show.
    const QByteArray mark = color ? key.toUtf8() : QByteArray();
    ResultLines::forEachInOrder({&parts[0], &parts[1]}, [&](const ResultLines::Line &l) {
        out.line(l.line(), mark.isEmpty() ? QByteArrayView() : l.text(), mark);
    });
    // size() counts repeated lines once for each hit, so found counts hits, not stored lines.
    o.found = parts[0].size() + parts[1].size();
    o.written = out.finish();
    return o;
}

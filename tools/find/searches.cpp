#include "searches.h"

#include "bytesearch.h"
#include "loosefold.h"
#include "numberkey.h"
#include "resultlines.h"
#include "workers.h"

#include "search/listorder.h"

namespace {

// The records of the files, in load order, in table; whether all could be used.
bool loadTable(const QStringList &files, RecordTable &table)
{
    return handleFiles(files, {Worker{[&](QByteArrayView bytes) { return ReadDataBytes(bytes, table); }, {}}});
}

}  // namespace

Outcome dumpRecords(const QStringList &files, Workspace &space, Output &out)
{
    const RecordTable &table = space.table;
    Outcome o;
    o.allUsable = loadTable(files, space.table);
    for (qsizetype i = 1; i <= table.DataCount(); ++i)
        out.record(table, i);
    o.written = out.finish();
    return o;
}

Outcome findNumbers(const QStringList &files, const QString &digits, bool color, Workspace &space, Output &out)
{
    const RecordTable &table = space.table;
    Outcome o;
    o.allUsable = loadTable(files, space.table);
    HitList hits;
    for (qsizetype i = 1; i <= table.DataCount(); ++i)
        if (!table.DataTexts(i).isEmpty() && numberFieldMatches(table.DataNums(i), digits))
            hits.push_back(std::uint32_t(i));
    ListOrder::sortRecords(table, hits);
    for (const std::uint32_t i : hits) {
        qsizetype length = 0;
        if (color && numberFieldMatches(table.DataNums(i), digits, &length) && length > 0)
            out.record(table, i, {{0, length}});
        else
            out.record(table, i);
    }
    o.found = qsizetype(hits.size());
    o.written = out.finish();
    return o;
}

Outcome findLoose(const QStringList &files, const QString &key, bool color, Workspace &space, Output &out)
{
    const RecordTable &table = space.table;
    Outcome o;
    o.allUsable = loadTable(files, space.table);
    const QString folded = looseFoldText(key);
    HitList hits;
    if (!folded.isEmpty()) {
        for (qsizetype i = 1; i <= table.DataCount(); ++i) {
            const QStringView text = table.DataTexts(i);
            if (!text.isEmpty() && looseFoldText(text).contains(folded))
                hits.push_back(std::uint32_t(i));
        }
    }
    ListOrder::sortRecords(table, hits);
    for (const std::uint32_t i : hits)
        out.record(table, i, {}, color ? looseMatches(table.DataTexts(i), folded) : Ranges{});
    o.found = qsizetype(hits.size());
    o.written = out.finish();
    return o;
}

Outcome findExact(const QStringList &files, const QString &key, bool color, Workspace &space, Output &out)
{
    const ByteKey byteKey(key);
    ResultLines(&parts)[2] = space.exactHits;
    std::vector<Worker> workers;
    for (ResultLines &part : parts)
        workers.push_back({[&](QByteArrayView bytes) { return findInDataBytes(bytes, byteKey, part); },
                           [&part] { part.sort(); }});
    Outcome o;
    o.allUsable = handleFiles(files, workers);
    // Equal lines are the same bytes, so which part a file fell to cannot show.
    const QByteArray mark = color ? key.toUtf8() : QByteArray();
    ResultLines::forEachInOrder({&parts[0], &parts[1]}, [&](const ResultLines::Line &l) {
        out.line(l.line(), mark.isEmpty() ? QByteArrayView() : l.text(), mark);
    });
    o.found = parts[0].size() + parts[1].size();
    o.written = out.finish();
    return o;
}

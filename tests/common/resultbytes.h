#pragma once

// Result lines as UTF-8 text ("number TAB text LF" each), to compare
// pellarin-find's byte search with the window's engine.

#include "data/datafile.h"
#include "search/searchengine.h"
#include "tools/find/bytesearch.h"
#include "tools/find/resultlines.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace resultbytes {

// Every hit of the sorted parts in list order.
inline QByteArray inOrder(const std::vector<const ResultLines *> &parts)
{
    QByteArray out;
    ResultLines::forEachInOrder(parts, [&](const ResultLines::Line &l) { out += l.line().toByteArray(); });
    return out;
}

// What the window lists for key on the file's records, loaded as the window
// loads them; `outcome`: what the loader made of the file.
inline QByteArray byEngine(const QByteArray &file, const QString &key, FileOutcome &outcome)
{
    RecordTable all;
    outcome = ReadDataBytes(file, all);
    SearchIndex index;
    index.rebuild(all);
    QByteArray out;
    for (const std::uint32_t i : index.search(key).hits)
        out += resultLine(all, i).toUtf8() + '\n';
    return out;
}

// What the byte search lists for key on the file's bytes.
inline QByteArray byBytes(const QByteArray &file, const QString &key, FileOutcome &outcome)
{
    ResultLines found;
    outcome = findInDataBytes(file, ByteKey(key), found);
    found.sort();
    return inOrder({&found});
}

}  // namespace resultbytes

#pragma once

// pellarin-find's modes, each a way of taking the files and writing result
// lines: every record in load order (--dump); records by postal number;
// records by loose spelling; and the exact search, the window's own. All
// give the records as stored; the searches give them in the window's list
// order (search/listorder.h).

#include "output.h"
#include "resultlines.h"

#include "data/recordtable.h"

#include <QString>
#include <QStringList>

// What the modes fill, owned by main: the process ends without taking it
// apart (exitNow), as the system takes the memory back whole.
struct Workspace {
    RecordTable table;         // the files' records (all modes but the exact search)
    ResultLines exactHits[2];  // the exact search's hits, in two parts
};

// What came of a mode.
struct Outcome {
    bool allUsable = true;  // every file could be used
    bool written = true;    // standard output took everything
    qsizetype found = 0;    // the hits of a search
};

// Every record of the files, in load order.
Outcome dumpRecords(const QStringList &files, Workspace &space, Output &out);

// The records whose number field, hyphens left out, begins with digits
// (tools/find/numberkey.h); with color, the digits marked.
Outcome findNumbers(const QStringList &files, const QString &digits, bool color, Workspace &space, Output &out);

// The records whose text holds key in a loose spelling (find/loose/loosefold.h).
Outcome findLoose(const QStringList &files, const QString &key, bool color, Workspace &space, Output &out);

// The records whose text holds key, as the window's search finds them, on
// each file's bytes (tools/find/bytesearch.h): the hits of two parts of the
// files, each found and then sorted on a thread of its own, merged as they
// are written.
Outcome findExact(const QStringList &files, const QString &key, bool color, Workspace &space, Output &out);

#pragma once

// The town table from data files, read by the program's own reader
// (data/datafile.h). A file's section text is its prefecture; office files
// add nothing (their records are left out by the table). A file whose bytes
// are those of one read before (a list that names it twice) is read once.

#include "towntable.h"

#include <QString>
#include <QStringList>

namespace address {

struct FileProblem {
    QString file;
    QString reason;
};

// Adds the files to table (then finish() it); the files that could not be
// used, with the reason, in order.
std::vector<FileProblem> addDataFiles(TownTable &table, const QStringList &files);

}  // namespace address

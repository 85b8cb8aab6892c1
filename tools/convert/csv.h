#pragma once

// Japan Post's CSV rows: fields separated by commas, text in double quotes
// ("" inside quotes is one quote, a quote elsewhere is an error). Blank lines
// are skipped. Every field is trimmed of blanks at both ends.

#include "failure.h"

#include <QStringList>
#include <QStringView>

namespace convert {

// Splits one CSV line into `fields`. Throws Failure naming file and lineNo.
void splitCsv(QStringView line, const QString &file, qsizetype lineNo, QStringList &fields);

// Calls take(lineNo, fields) for every non-empty line, split and checked to
// hold exactly `columns` fields.
template <typename Take>
void forEachRow(const QString &file, const QStringList &lines, qsizetype columns, Take take)
{
    QStringList f;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const qsizetype lineNo = i + 1;
        splitCsv(lines[i], file, lineNo, f);
        if (f.size() != columns)
            throw Failure{file, lineNo, QStringLiteral("expected %1 columns, found %2").arg(columns).arg(f.size())};
        take(lineNo, f);
    }
}

}  // namespace convert

/*
 * Splits one CSV line into fields by walking it with a single index i. splitCsv looks at each
 * field's first character and hands a quoted field to quotedField and any other to plainField.
 * Each helper leaves i on the comma that ends the field or at the line's end, and splitCsv then
 * trims the field and steps past the comma. Failures name the file, the line and the 1-based
 * column. An empty line gives one empty field, and a trailing comma gives a last empty field.
 */
#include "csv.h"

#include "data/dataformat.h"

namespace convert {

namespace {

// A quoted field from line[i] (the opening quote) on; i ends past the
// closing quote.
QString quotedField(QStringView line, qsizetype &i, const QString &file, qsizetype lineNo, qsizetype column)
{
    QString field;
    ++i;
    for (;;) {
        const qsizetype quote = line.indexOf(u'"', i);
        if (quote < 0)
            throw Failure{file, lineNo, QStringLiteral("column %1: unterminated quote").arg(column)};
        field += line.sliced(i, quote - i);
        i = quote + 1;
        // A doubled quote is one quote: for "a""b" the field is a"b, and the search for the
        // closing quote goes on after it.
        if (i < line.size() && line[i] == u'"') {
            field += u'"';
            ++i;
            continue;
        }
        break;
    }
    // Blanks between the closing quote and the comma count as text and fail here; they are not
    // trimmed.
    if (i < line.size() && line[i] != u',')
        throw Failure{file, lineNo, QStringLiteral("column %1: text after the closing quote").arg(column)};
    return field;
}

// A plain field from line[i] on, up to the next comma; i ends there.
QString plainField(QStringView line, qsizetype &i, const QString &file, qsizetype lineNo, qsizetype column)
{
    qsizetype end = line.indexOf(u',', i);
    if (end < 0)
        end = line.size();
    const QStringView raw = line.sliced(i, end - i);
    if (raw.contains(u'"'))
        throw Failure{file, lineNo, QStringLiteral("column %1: stray quote").arg(column)};
    i = end;
    return raw.toString();
}

}  // namespace

void splitCsv(QStringView line, const QString &file, qsizetype lineNo, QStringList &fields)
{
    fields.clear();
    qsizetype i = 0;
    for (;;) {
        const qsizetype column = fields.size() + 1;
        const QString field = i < line.size() && line[i] == u'"' ? quotedField(line, i, file, lineNo, column)
                                                                 : plainField(line, i, file, lineNo, column);
        const QStringView trimmed = trimBlanks(field);
        fields += trimmed.size() == field.size() ? field : trimmed.toString();
        if (i >= line.size())
            return;
        ++i;  // the comma
    }
}

}  // namespace convert

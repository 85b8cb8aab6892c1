#pragma once

// The texts the main window's clipboard commands move, apart from the
// window itself (so that they can be tested and fuzzed alone).

#include "search/searchengine.h"

#include <QString>
#include <QStringView>

#include <algorithm>

// Where the first line of text ends: at its first CR or LF (CR LF, LF and
// CR alike end a line), or its size when it holds neither.
inline qsizetype firstLineEnd(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\r' || text[i] == u'\n')
            return i;
    return text.size();
}

// The characters before the first line end; all of text when it holds none.
inline QString firstLine(const QString &text)
{
    const qsizetype end = firstLineEnd(text);
    return end == text.size() ? text : text.left(end);
}

// A text box's text after something was put in at the cursor (insertEnd is
// where the insertion ends): only the inserted text's first line stays, so
// the box never holds a line end. The box held none before, so the first
// line end is inside the insertion. Returns false when text has no line end.
inline bool cutInsertedLines(QString &text, qsizetype &insertEnd)
{
    const qsizetype end = firstLineEnd(text);
    if (end == text.size())
        return false;
    insertEnd = std::clamp(insertEnd, end, text.size());
    text.remove(end, insertEnd - end);
    insertEnd = end;
    return true;
}

enum class CopyTake {
    All,              // every line, each ended by CR LF
    Selected,         // the selected lines, each ended by CR LF
    SelectedNumbers,  // the first 8 characters of the selected lines, CR LF between them
};

// A list whose first line is the not-found message is not copied at all.
inline bool copyRefused(QStringView firstListLine)
{
    return firstListLine.startsWith(NotFoundLine.front());
}

// The clipboard text of `count` list lines: line(i) gives line i and
// selected(i) whether it is selected, for i in 0..count-1.
template <typename Line, typename Selected>
QString copyText(qsizetype count, CopyTake take, Line &&line, Selected &&selected)
{
    const QStringView LineEnd = u"\r\n";
    QString out;
    for (qsizetype i = 0; i < count; ++i) {
        if (take != CopyTake::All && !selected(i))
            continue;
        const QString text = line(i);
        out += take == CopyTake::SelectedNumbers ? QStringView(text).left(8) : QStringView(text);
        out += LineEnd;
    }
    if (take == CopyTake::SelectedNumbers && !out.isEmpty())
        out.chop(LineEnd.size());
    return out;
}

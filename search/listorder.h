#pragma once

// The result list's order, in one place: the order the window's engine
// lists its hits in, and the order pellarin-find sorts its hits and its
// UTF-8 result lines by.
//
// Ascending by result line (number field, TAB, text field), compared as Qt
// compares with Qt::CaseInsensitive, each UTF-16 unit case-folded: the number
// fields first, then the text fields (with the TAB between them, that is the
// order of the whole lines folded). Lines equal when folded go by their
// exact UTF-16 order; records of one line keep table order.
//
// Number fields are 8 characters. Sorting compares them first by a sort key
// (each folded unit replaced by its rank among those in use, packed into one
// integer) and goes to the lines only on equal keys.

#include "data/recordtable.h"

#include <QByteArrayView>
#include <QChar>
#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Record numbers (1-based, into the RecordTable) of a search's hits, in the
// result list's order.
using HitList = std::vector<std::uint32_t>;

namespace ListOrder {

// Qt's case folding of one character, the folding QString::compare applies
// with Qt::CaseInsensitive (a UTF-16 unit that is no surrogate folds alone).
inline char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// The sign of QStringView::compare(a, b, Qt::CaseInsensitive), decided at
// the first differing unit when that is plain: no surrogate, different folds.
inline int compareFolded(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    qsizetype i = 0;
    while (i < n && pa[i] == pb[i])
        ++i;
    if (i == n)
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    if (!QChar::isSurrogate(pa[i]) && !QChar::isSurrogate(pb[i])) {
        const char32_t fa = foldCase(pa[i]);
        const char32_t fb = foldCase(pb[i]);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    return a.compare(b, Qt::CaseInsensitive);
}

// The order of two result lines given as their number and text fields:
// negative, 0 (the same line) or positive.
int compareLines(QStringView numberA, QStringView textA, QStringView numberB, QStringView textB);

// The same for two joined lines of a record table (number field, text).
int compareJoined(QStringView a, QStringView b);

// The same for two result lines in UTF-8, "number field TAB text field"
// without the line end, of characters of the Basic Multilingual Plane (as
// code page 932 decodes to): the first differing character decides when
// its folds differ, as UTF-8 byte order is UTF-16 unit order there.
int compareUtf8(QByteArrayView a, QByteArrayView b);

// A UTF-8 result line's number field as a sort key: when it is 8 ASCII
// characters (numberBytes == 8), its bytes case-folded, the first highest,
// so that keys compare as the fields do; NoKey otherwise.
inline constexpr std::uint64_t NoKey = ~std::uint64_t(0);
std::uint64_t utf8NumberKey(const char *line, std::uint32_t numberBytes);

// Puts the distinct lines lines[0, count) of table (line numbers, each
// longer than a number field) into list order; lines that are equal go by
// their line numbers.
void sortLines(const RecordTable &table, std::uint32_t *lines, std::size_t count);

// Puts records of table that have a text (as a search's hits) into list
// order; records of one line in table order.
void sortRecords(const RecordTable &table, HitList &records);

}  // namespace ListOrder

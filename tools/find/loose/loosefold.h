#pragma once

// Loose spellings, for pellarin-find --loose: the spellings people meet for
// the same place fold to one text, and a key matches where its folded form
// occurs in a record's folded text. The window's search never folds.
//
// What folds (one UTF-16 unit to one, or to nothing):
// - width: the Halfwidth and Fullwidth Forms block and the CJK Compatibility
//   Ideographs take their NFKC form when that is one character (８ → 8,
//   Ａ → A, ｶ → カ, 神 U+FA19 → 神); a half-width voiced or semi-voiced mark
//   joins the kana before it (ｶﾞ → ガ);
// - ヶ, ケ and が all fold to ケ;
// - the old and variant kanji of kanjivariants.inc fold to their common
//   form (澤 → 沢, 髙 → 高, 﨑 → 崎, ...);
// - blanks (U+0020 and the ideographic space U+3000) are dropped, in the key
//   and in the text alike.
// Case is kept: A and a stay apart, as in the exact search.

#include <QString>
#include <QStringView>

#include <vector>

// A folded text and, for each of its units, the position in the original
// text it came from; from has one more entry, the original's size.
struct FoldedText {
    QString text;
    std::vector<qsizetype> from;
};

FoldedText looseFold(QStringView s);
// The folded text alone.
QString looseFoldText(QStringView s);

// The unit-to-unit fold alone (no joining of marks): 0 for a dropped blank.
char16_t looseFoldUnit(char16_t u);

// Original ranges [start, end) of the non-overlapping places where the
// folded key occurs in text, left to right. Empty for an empty folded key.
std::vector<std::pair<qsizetype, qsizetype>> looseMatches(QStringView text, QStringView foldedKey);

#pragma once

// One written form for the ways people write the same address, so that an
// address and Japan Post's town names and notes compare as plain text. The
// data's names and notes go through the same fold as the addresses, so a
// choice made here holds on both sides.
//
// What folds:
// - everything the loose search folds (find/loose/loosefold.h): full- and
//   half-width digits, letters and kana, ヶ/ケ/が, the old and variant kanji;
//   also ノ to の (虎ノ門, 虎の門) and 〜 to ~ (Japan Post's ranges);
// - kanji numerals to decimal digits, a run at a time: 六 → 6, 十二 → 12,
//   二十八 → 28, 百 → 100; a run without 十/百/千 is read digit by digit
//   (二〇二 → 202). Names hold numerals too (千代田 → 1000代田, 北一条西 →
//   北1条西): they fold alike on both sides. A run that touches an arabic
//   number gets a NumberBreak between them, so that two numbers never merge
//   and a name after a number stays a name ("10-1六本木ヒルズ");
// - dashes between digits become '-': - ‐ ‑ ‒ – — ― − － ﹣, and the
//   prolonged sound mark ー only between digits (elsewhere it is kana);
//   の between digits becomes '-' as well ("10番地の2");
// - blanks (space, ideographic space, tab) go, except that a blank between
//   two digits is a '-' ("1 2" is two numbers, not 12);
// - 〒 is dropped, and so are 大字, 小字 and 字 (written or left out, the
//   same place: "常呂町字常呂" is the town "常呂町常呂"), and the り of 通り.

#include <QString>
#include <QStringView>

namespace address {

// Between a kanji numeral run and an arabic number it touches.
inline constexpr char16_t NumberBreak = 0x0005;

// The folded form of s, as described above.
QString fold(QStringView s);

inline bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

}  // namespace address

#pragma once

// Japan Post's notes on town rows, read as conditions on an address.
//
// A row's town may carry notes in （…）; each note is a list of items joined
// by 、, and the row holds for an address when every note has an item that
// holds. What an item can be:
// - 丁目 and 番地 numbers: （１～１９丁目）, （２、３丁目）, （２５２～３５０番地）,
//   （１６４４、１６４７－１）, （３丁目１８・２１番）, （２丁目１番１～２３号、２番）,
//   （４５０番地以下）, （３０００番地以降）, （１０００～）, （３の２２）, a chome-ban-go
//   triple （１－１－８）; 地割 ranges （第９地割～第１１地割）; a 小字 name before
//   the numbers （国見２３～２９８番地）;
// - a 小字 or place name alone （台山）, （熊堂山、妙高山国有林第２８班）;
// - a Kyoto street direction （河原町通三条上る）;
// - a floor （２４階）, （地階・階層不明）;
// - （その他） (the rest of the town), （次のビルを除く） (the town but the
//   buildings with rows of their own), （番地） and （丁目） (the converter's form
//   of Japan Post's "…の次に番地がくる場合": the number follows the name).
// Within a list, a number without a unit takes the unit of the next item
// that has one (（２、３丁目）), else it is a 番地; an item without a 丁目 after
// an item with 丁目 and 番地 stays in that 丁目 (（２丁目１番、２番）); an item of
// numbers alone after an item with a name stays at that name.
//
// Anything else, and an item that lists exceptions （…「…を除く」） beyond the
// part it can read, is taken as unknown: it may hold or not. An unknown item
// never decides; it only keeps its row among the candidates.

#include <QString>
#include <QStringView>

#include <climits>
#include <cstdint>
#include <vector>

namespace address {

// How well a condition fits an address, weakest first:
//   No     it does not hold;
//   Weak   it may hold, but only because the address leaves out a 小字 (or a
//          street) that the condition names: a row that Yes fits beats it;
//   Maybe  it cannot be told from the address or from the note;
//   Yes    it holds.
enum class Fit : std::uint8_t { No, Weak, Maybe, Yes };

// Both hold (notes of one row): No wins, then Maybe, then Weak.
Fit fitAnd(Fit a, Fit b);
// Either holds (items of one note): Yes wins, then Maybe, then Weak.
Fit fitOr(Fit a, Fit b);

struct NumberRange {
    int lo, hi;  // inclusive
    bool contains(int n) const { return lo <= n && n <= hi; }
};

// A 番地 with its branch number (枝番 or 号), -1 when not given.
struct Ban {
    int ban = 0;
    int sub = -1;
};
inline constexpr int OpenEnd = INT_MAX;

// From lo to hi inclusive; lo.ban < 0 has no lower end, hi.ban == OpenEnd no upper.
struct BanRange {
    Ban lo, hi;
};

struct Item {
    enum class Kind : std::uint8_t {
        Unknown,
        Other,            // その他
        ExceptBuildings,  // 次のビルを除く
        BanchiNext,       // 番地: a number follows the name directly
        ChomeNext,        // 丁目: a 丁目 follows the name directly
        Floor,            // N階
        FloorUnknown,     // 地階・階層不明
        Street,           // a Kyoto street direction
        Name,             // a 小字 or place
        Numbers,          // 丁目, 番地 or 地割 numbers, maybe after a name
    };
    Kind kind = Kind::Unknown;
    // Lists exceptions: it holds at best as Maybe.
    bool excepting = false;
    // Name, Street, or the name before Numbers (folded; empty for none).
    QString text;
    std::vector<NumberRange> chome;    // empty: no 丁目 condition
    std::vector<BanRange> ban;         // empty: no 番地 condition
    std::vector<NumberRange> chiwari;  // empty: no 地割 condition
    int floor = 0;
    // Parsing only: the numbers had no unit of their own.
    bool bare = false;
};

struct Note {
    std::vector<Item> items;
    bool only(Item::Kind k) const { return items.size() == 1 && items.front().kind == k; }
};

// One note's items from its text inside （）, folded (normalize.h).
Note parseNote(QStringView folded);

// Kyoto's street directions in one spelling: 上ル → 上る, 下ル → 下る,
// 入ル and 入る → 入, and 通 left out (丸太町通柳馬場東入 is often written
// 丸太町柳馬場東入).
QString streetForm(QStringView folded);

}  // namespace address

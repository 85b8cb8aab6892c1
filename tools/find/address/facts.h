#pragma once

// What an address says after its town, read off the folded text: a 小字
// (or other name) first, the numbers (丁目, 番地, 号, 地割) with the units
// written, the text after them (a building, a floor, a note in brackets),
// and, for Kyoto, the street directions written before the town or in
// brackets.
//
// Numbers: "5丁目1番2号", "5丁目1-2", "5-1-2", "123番地の4", "123-4",
// "第16地割1-1" (大字, 字 and 小字 are gone with the fold). What the first
// number is when no unit says it ("5-1-2"), the town
// decides (TownTable): where its rows speak of 丁目 only, it is the 丁目;
// where they speak of 番地 only, the 番地; elsewhere it stays open.
//
// Floors: "24階", "24F", "24f", "地下1階", "B1", "B1F", "地階" (the last three
// are the basement, which Japan Post's rows keep with 階層不明).

#include "notes.h"

#include <QString>
#include <QStringView>

#include <array>
#include <vector>

namespace address {

enum class FirstNumber : std::uint8_t { None, Chome, Ban, Chiwari, Unmarked };

struct Facts {
    QStringView rest;  // after the town
    bool nameFirst = false;  // rest begins with a name, not a number
    FirstNumber first = FirstNumber::None;
    int count = 0;  // numbers read, at most 4
    std::array<int, 4> numbers{};
    QStringView tail;              // after the numbers
    QStringView afterChome;        // after "N丁目" at the start, where a 小字 may stand too (本通1丁目北3-37)
    std::vector<QString> streets;  // Kyoto street directions given (streetForm)
};

// The facts of rest, the folded text after the town.
Facts readFacts(QStringView rest);

// rest without the hyphens (and number breaks) it begins with.
QStringView withoutSeparators(QStringView rest);

// How a town reads a number without a unit.
enum class NumberMode : std::uint8_t { Open, Chome, Ban };

// The numbers as 丁目, 番地 and branch, -1 where not known; chomeAbsent when
// the address says its first number is a 番地 (so it has no 丁目).
struct Resolved {
    int chome = -1, ban = -1, sub = -1, chiwari = -1;
    bool chomeAbsent = false;
    bool open = false;  // numbers given whose part the town cannot tell
};
Resolved resolve(const Facts &f, NumberMode mode);

enum class FloorKind : std::uint8_t { None, Basement, Floor };
struct FloorFact {
    FloorKind kind = FloorKind::None;
    int floor = 0;
};
// The first floor written in text.
FloorFact readFloor(QStringView text);

}  // namespace address

#pragma once

// A town's rows weighed against what an address says after the town: each
// row's notes (notes.h) read against the address's facts (facts.h).
//
// A row holds when every note has an item that holds (Fit: fitAnd over the
// notes, fitOr over the items). A row of the rest of the town (other: its
// note is （その他）, or it has none among rows that have) holds when no
// other row does, is out when another does, and is open otherwise. Then:
// - where some rows hold, they are the answer, with the rows that cannot be
//   told (Maybe) but not those open only for a 小字 the address leaves out
//   (Weak);
// - where none holds, every row that is not out;
// - where every row is out (the numbers fit no row: 大通西30丁目), every row,
//   and the caller adds the city's own code.
//
// Numbers without a unit are read as the town's rows read them (NumberMode).
// A building's rows (Town::floors) take the floor written after the
// building's name, and its own names (高層棟) anywhere there.

#include "facts.h"
#include "towntable.h"

#include <QStringView>

#include <vector>

namespace address {

// What the address says, as one town's rows read it.
struct Reading {
    const Facts &facts;
    const Town &town;
    FloorFact floor;
    QStringView nameArea;  // where a building's own names (高層棟) are looked for
    const std::vector<QString> &streets;  // Kyoto street directions given
};

struct Weighed {
    std::vector<QStringView> codes;
    bool noneHolds = false;  // every row was out
};

Weighed weigh(const Reading &r);

}  // namespace address

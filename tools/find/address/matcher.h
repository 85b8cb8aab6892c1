#pragma once

// An address to its postal codes, by Japan Post's rules as the town table
// holds them.
//
// 1. The address is folded (normalize.h); a leading postal code ("〒100-0001")
//    is passed over.
// 2. A prefecture at its start limits the cities to that prefecture's.
// 3. The longest city name (or a name without its 郡, or a designated city
//    without its ward) that begins the rest is the city; names of one length
//    in several prefectures are all tried.
// 4. In each, the longest town name that begins the rest, not ending inside a
//    number, is the town (大字, 字 and 小字 are gone with the fold). In a
//    city of Kyoto the town may follow a street direction
//    ("河原町通三条上る恵比須町"); a name followed by 通 is a street there, not a
//    town.
// 5. The town's rows are weighed by their notes against the rest of the
//    address (notes.h, facts.h): rows that hold win, with rows that cannot be
//    told; where none holds, every row that may. A row of the rest of the
//    town （その他） holds when no other row does. A building of the town
//    written after the numbers takes its rows by floor (a floor not given, or
//    a basement: 地階・階層不明); a building name that runs on into more name
//    leaves the building and the town both open.
// 6. An address whose town is not listed gets the city's own code (Japan
//    Post's 以下に掲載がない場合), or its "（番地）" row when a number follows the
//    city directly; an address of the city alone gets every code of the city.
//    A name that is a listed town's without its 町 (大字東今泉 for 東今泉町),
//    or the start of a few listed towns' names (大通 for 大通西, 大通東),
//    leaves those towns open beside the city's own code.
// 7. Across cities tried at one length, those where a town was found win
//    over those that fell back to the city's own code.
// Never one code guessed: where the rows leave several open, all are given.

#include "towntable.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace address {

class Matcher
{
public:
    // The table's cities are built as addresses need them.
    explicit Matcher(TownTable &table) : m_table(table) {}

    // The codes, sorted; empty where no town fits.
    QStringList match(QStringView address);

private:
    TownTable &m_table;
};

}  // namespace address

#pragma once

// The towns of Japan Post's town file, as the data files hold them: one
// record "NNN-NNNN" + city + town (notes in （…） kept) per row, the
// prefecture as the file's section text. Office records (an address, "／"
// and a name) are left out: an office's code is its own, not its address's.
//
// The city and the town are not apart in a record; the data itself tells
// where one ends. Every city has a record of the city alone (Japan Post's
// "以下に掲載がない場合" or "…一円" row), and every other record of the city
// begins with it. So the cities of a prefecture are the records without
// notes that no other such record begins, and a record belongs to the
// longest city it begins with. Records that begin with no city (a file not
// made from Japan Post's data) are left out.
//
// Towns: the rest of a record, up to its first "（", is the town's name; a
// name that lists towns ("甲、乙") is each of them. Records of one city with
// one folded name (normalize.h) are one town, its rows kept apart by their
// notes (notes.h). The city's own records (the city alone, "（番地）") are the
// town with an empty name: the one for an address whose town is not listed.
// A row without notes among rows with notes, like （その他）, is the rest of
// the town.
//
// Buildings with codes per floor are towns whose name is the town's name
// and the building's ("丸の内" + "パシフィックセンチュリープレイス丸の内"); each
// town keeps the buildings named after it, so that "丸の内1-11-1パシフィック
// センチュリープレイス丸の内24階" finds the building after the numbers.
//
// The towns of a city are read from its records when it is first asked for
// (and a prefecture's records are sorted into its cities then), so that
// starting costs only the reading of the files and finding the cities.
//
// Names are also known without their 郡 ("宗谷郡猿払村" as "猿払村"), and the
// wards of a city by the city's name alone ("札幌市" for each 札幌市…区).

#include "facts.h"
#include "notes.h"

#include "data/recordtable.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <unordered_map>
#include <vector>

namespace address {

struct ViewHash {
    size_t operator()(QStringView v) const noexcept { return qHash(v); }
};
template <typename T>
using ViewMap = std::unordered_map<QStringView, T, ViewHash>;

struct TownRow {
    QStringView code;  // "NNN-NNNN", in the data file's table
    QStringView raw;   // city, town and notes, as in the data
    std::vector<Note> notes;
    bool other = false;  // the rest of the town: （その他）, no note among noted rows, the city alone
};

struct Town {
    QStringView name;  // as in the data
    std::vector<TownRow> rows;
    NumberMode mode = NumberMode::Open;
    bool floors = false;  // a building's rows, per floor
    // Buildings named after this town: the folded rest of their names, and
    // their towns.
    std::vector<std::pair<QString, int>> buildings;
};

// Where a record is: a data file's table and its number there.
struct RecordRef {
    std::uint32_t file, record;
};

struct City {
    int prefecture = 0;
    QStringView name;
    std::vector<RecordRef> records;  // the city's, its own included
    std::vector<QStringView> codes;  // every code, sorted

    // Built on first use (TownTable::city):
    bool built = false;
    std::vector<Town> towns;
    int fallback = -1;  // the town with an empty name
    std::vector<QString> keys;  // the folded names the map below points into
    ViewMap<std::vector<int>> byName;
    ViewMap<std::vector<int>> withoutMachi;  // towns named X町, by X
    qsizetype longestTown = 0;
    bool kyoto = false;  // rows told apart by street directions
    QHash<QString, std::vector<QStringView>> streets;  // a street direction → the codes of the rows listing it
};

class TownTable
{
public:
    // One data file's records (its section text is the prefecture);
    // call finish() after the last.
    void add(QStringView prefecture, RecordTable records);
    // Finds the cities.
    void finish();

    const std::vector<QString> &prefectures() const { return m_prefectureNames; }
    const std::vector<QString> &foldedPrefectures() const { return m_prefectures; }
    qsizetype cityCount() const { return qsizetype(m_cities.size()); }
    int prefectureOf(int c) const { return m_cities[size_t(c)].prefecture; }
    // City c with its towns, which are built on its first use.
    const City &city(int c);
    // Cities by folded name (also without 郡, and a city's wards by its name).
    const ViewMap<std::vector<int>> &cityNames() const { return m_cityNames; }
    qsizetype longestCity() const { return m_longestCity; }
    qsizetype rows() const { return m_rows; }

private:
    struct File {
        RecordTable records;
        int prefecture;
    };
    std::vector<File> m_files;
    std::vector<QString> m_prefectureNames, m_prefectures;
    std::vector<City> m_cities;
    std::vector<QString> m_cityKeys;
    ViewMap<std::vector<int>> m_cityNames;
    qsizetype m_longestCity = 0;
    qsizetype m_rows = 0;

    // Per prefecture, until its cities are first asked for: its records, and
    // its cities by name.
    std::vector<std::vector<RecordRef>> m_records;
    std::vector<ViewMap<int>> m_cityOf;

    QStringView text(RecordRef r) const;  // after the prefecture
    void addCityName(const QString &folded, int city);
    void assign(int prefecture);
    void build(City &c);
};

}  // namespace address

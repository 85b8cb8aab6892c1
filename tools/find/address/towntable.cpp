// Building the town table (towntable.h).

#include "towntable.h"

#include "normalize.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace address {

namespace {

constexpr char16_t OpenNote = u'（';
constexpr char16_t CloseNote = u'）';
constexpr char16_t OfficeSeparator = u'／';

// Every city's name ends in one of these.
bool endsCityName(QChar c)
{
    return c == u'市' || c == u'区' || c == u'町' || c == u'村';
}

// The name before the first note.
QStringView baseOf(QStringView text)
{
    const qsizetype open = text.indexOf(OpenNote);
    return open < 0 ? text : text.first(open);
}

// The notes' texts, each to its matching close (notes may hold （） of their own).
std::vector<QStringView> notesOf(QStringView text)
{
    std::vector<QStringView> notes;
    qsizetype at = text.indexOf(OpenNote);
    while (at >= 0) {
        int depth = 0;
        qsizetype end = at;
        for (; end < text.size(); ++end) {
            if (text[end] == OpenNote)
                ++depth;
            else if (text[end] == CloseNote && --depth == 0)
                break;
        }
        notes.push_back(text.sliced(at + 1, std::min(end, text.size()) - at - 1));
        at = end < text.size() ? text.indexOf(OpenNote, end + 1) : -1;
    }
    return notes;
}

// "宗谷郡猿払村" → "猿払村": a town or village of a 郡.
QStringView withoutGun(QStringView city)
{
    if (!(city.endsWith(u'町') || city.endsWith(u'村')))
        return {};
    const qsizetype gun = city.indexOf(u'郡');
    if (gun <= 0 || gun + 1 >= city.size())
        return {};
    return city.sliced(gun + 1);
}

// "札幌市中央区" → "札幌市": the city of a ward.
QStringView cityOfWard(QStringView city)
{
    if (!city.endsWith(u'区'))
        return {};
    const qsizetype shi = city.indexOf(u'市');
    if (shi <= 0 || shi + 1 >= city.size() - 1)
        return {};
    return city.first(shi + 1);
}

// A note's text for reading: an item "大字" (瀬古（大字）, beside 瀬古（丁目）:
// the address written 大字瀬古 and a 番地, with no 丁目) says what "番地"
// says, and would fold away with the 大字 of the addresses.
QString asDataNote(QStringView note)
{
    QStringList items = note.toString().split(u'、');
    for (QString &i : items)
        if (i == u"大字")
            i = QStringLiteral("番地");
    return items.join(u'、');
}

// The names a folded town name stands for: each of a list ("甲、乙"), and
// each 地割 of a range ("種市第22地割~第23地割": 種市第22地割, 種市第23地割).
QStringList townNames(const QString &folded)
{
    static const QRegularExpression range(QStringLiteral("^(.*第)(\\d+)地割~第(\\d+)地割$"));
    if (!folded.contains(u'、') && !folded.contains(u'~'))
        return {folded};
    QStringList names;
    for (const QString &n : folded.split(u'、')) {
        const auto m = range.match(n);
        const int lo = m.hasMatch() ? m.captured(2).toInt() : 0, hi = m.hasMatch() ? m.captured(3).toInt() : -1;
        if (m.hasMatch() && lo <= hi && hi - lo < 100) {
            for (int k = lo; k <= hi; ++k)
                names += m.captured(1) + QString::number(k) + QStringLiteral("地割");
        } else {
            names += n;
        }
    }
    return names;
}

bool hasKind(const std::vector<Note> &notes, Item::Kind kind)
{
    for (const Note &n : notes)
        for (const Item &i : n.items)
            if (i.kind == kind)
                return true;
    return false;
}

// The longest key of map that begins s and ends in a city's last character.
template <typename Map>
auto longestCityPrefix(const Map &map, QStringView s, bool proper)
{
    for (qsizetype n = s.size() - (proper ? 1 : 0); n > 0; --n) {
        if (!endsCityName(s[n - 1]))
            continue;
        const auto f = map.find(s.first(n));
        if (f != map.end())
            return f;
    }
    return map.end();
}

}  // namespace

void TownTable::add(QStringView prefecture, RecordTable records)
{
    const QString name = prefecture.toString();
    auto it = std::find(m_prefectureNames.begin(), m_prefectureNames.end(), name);
    const int p = int(it - m_prefectureNames.begin());
    if (it == m_prefectureNames.end()) {
        m_prefectureNames.push_back(name);
        m_prefectures.push_back(fold(name));
    }
    m_files.push_back({std::move(records), p});
}

QStringView TownTable::text(RecordRef r) const
{
    const File &f = m_files[r.file];
    return f.records.DataTexts(r.record).sliced(m_prefectureNames[size_t(f.prefecture)].size());
}

void TownTable::addCityName(const QString &folded, int city)
{
    if (folded.isEmpty())
        return;
    auto found = m_cityNames.find(folded);
    if (found == m_cityNames.end()) {
        m_cityKeys.push_back(folded);
        found = m_cityNames.emplace(QStringView(m_cityKeys.back()), std::vector<int>{}).first;
    }
    if (std::find(found->second.begin(), found->second.end(), city) == found->second.end())
        found->second.push_back(city);
    m_longestCity = std::max(m_longestCity, folded.size());
}

void TownTable::finish()
{
    // The records of each prefecture: offices and records of another
    // section left out.
    m_records.assign(m_prefectures.size(), {});
    m_cityOf.assign(m_prefectures.size(), {});
    for (std::uint32_t f = 0; f < m_files.size(); ++f) {
        const File &file = m_files[f];
        const QString &prefecture = m_prefectureNames[size_t(file.prefecture)];
        for (qsizetype i = 1; i <= file.records.DataCount(); ++i) {
            const QStringView t = file.records.DataTexts(i);
            if (t.size() > prefecture.size() && t.startsWith(prefecture) && !t.contains(OfficeSeparator))
                m_records[size_t(file.prefecture)].push_back({f, std::uint32_t(i)});
        }
    }
    for (const auto &r : m_records)
        m_rows += qsizetype(r.size());

    // Cities: records without notes that no other such record begins. A
    // city's name ends in 市, 区, 町 or 村, so only records that end so are
    // looked at, and only their beginnings that end so.
    for (size_t p = 0; p < m_records.size(); ++p) {
        ViewMap<int> plain;
        for (const RecordRef r : m_records[p]) {
            const QStringView t = text(r);
            if (endsCityName(t.back()) && !t.contains(OpenNote))
                plain.emplace(t, 0);
        }
        for (const auto &[t, unused] : plain) {
            if (longestCityPrefix(plain, t, true) != plain.end())
                continue;
            City c;
            c.prefecture = int(p);
            c.name = t;
            m_cityOf[p].emplace(t, int(m_cities.size()));
            m_cities.push_back(std::move(c));
        }
    }

    for (size_t i = 0; i < m_cities.size(); ++i) {
        const City &c = m_cities[i];
        addCityName(fold(c.name), int(i));
        if (const QStringView short_ = withoutGun(c.name); !short_.isEmpty())
            addCityName(fold(short_), int(i));
        if (const QStringView whole = cityOfWard(c.name); !whole.isEmpty())
            addCityName(fold(whole), int(i));
    }
}

void TownTable::assign(int p)
{
    // Each record to the longest city it begins with (a record that begins
    // with none, in a file not made from Japan Post's data, is left out).
    for (const RecordRef r : m_records[size_t(p)]) {
        const auto f = longestCityPrefix(m_cityOf[size_t(p)], baseOf(text(r)), false);
        if (f == m_cityOf[size_t(p)].end())
            continue;
        City &c = m_cities[size_t(f->second)];
        c.records.push_back(r);
        c.codes.push_back(m_files[r.file].records.DataNums(r.record));
    }
    for (const auto &[name, id] : m_cityOf[size_t(p)]) {
        City &c = m_cities[size_t(id)];
        std::sort(c.codes.begin(), c.codes.end());
        c.codes.erase(std::unique(c.codes.begin(), c.codes.end()), c.codes.end());
    }
    m_records[size_t(p)].clear();
    m_records[size_t(p)].shrink_to_fit();
    m_cityOf[size_t(p)].clear();
}

const City &TownTable::city(int i)
{
    City &c = m_cities[size_t(i)];
    if (!c.built) {
        if (!m_records[size_t(c.prefecture)].empty())
            assign(c.prefecture);
        build(c);
    }
    return c;
}

void TownTable::build(City &c)
{
    c.built = true;
    c.keys.reserve(c.records.size() + 8);
    ViewMap<int> byFolded;  // whole folded name → town
    std::vector<QString> folded;
    folded.reserve(c.records.size());
    for (const RecordRef r : c.records) {
        const QStringView t = text(r);
        const QStringView townName = baseOf(t).sliced(c.name.size());
        QString name = fold(townName);
        auto slot = byFolded.find(name);
        if (slot == byFolded.end()) {
            folded.push_back(std::move(name));
            slot = byFolded.emplace(QStringView(folded.back()), int(c.towns.size())).first;
            Town town;
            town.name = townName;
            c.towns.push_back(std::move(town));
            if (townName.isEmpty())
                c.fallback = slot->second;
            // Each name of a list of towns ("甲、乙") leads to it, and each
            // 地割 of a range of them ("種市第22地割～第23地割").
            for (const QString &n : townNames(folded.back())) {
                c.keys.push_back(n);
                auto &list = c.byName[QStringView(c.keys.back())];
                if (std::find(list.begin(), list.end(), slot->second) == list.end())
                    list.push_back(slot->second);
                c.longestTown = std::max(c.longestTown, n.size());
                // Addresses often leave out the 町 of a town that was a 大字
                // ("大字東今泉875" for 東今泉町).
                if (n.endsWith(u'町') && n.size() > 2) {
                    c.keys.push_back(n.chopped(1));
                    auto &short_ = c.withoutMachi[QStringView(c.keys.back())];
                    if (std::find(short_.begin(), short_.end(), slot->second) == short_.end())
                        short_.push_back(slot->second);
                }
            }
        }
        Town &town = c.towns[size_t(slot->second)];
        const QStringView code = m_files[r.file].records.DataNums(r.record);
        // The same row twice (a file listed twice under another name) counts once.
        const bool again = std::any_of(town.rows.begin(), town.rows.end(), [&](const TownRow &o) {
            return o.code == code && o.raw == t;
        });
        if (again)
            continue;
        TownRow row;
        row.code = code;
        row.raw = t;
        for (QStringView n : notesOf(t))
            row.notes.push_back(parseNote(fold(asDataNote(n))));
        town.rows.push_back(std::move(row));
    }

    for (Town &t : c.towns) {
        bool chome = false, ban = false;
        for (TownRow &row : t.rows) {
            row.other = (row.notes.empty() && t.rows.size() > 1)
                        || (row.notes.size() == 1 && row.notes.front().only(Item::Kind::Other));
            for (const Note &n : row.notes) {
                for (const Item &i : n.items) {
                    if (i.kind == Item::Kind::ChomeNext || (i.kind == Item::Kind::Numbers && !i.chome.empty()))
                        chome = true;
                    if (i.kind == Item::Kind::BanchiNext
                        || (i.kind == Item::Kind::Numbers && i.chome.empty() && i.chiwari.empty() && !i.ban.empty()))
                        ban = true;
                    if (i.kind == Item::Kind::Street) {
                        c.kyoto = true;
                        auto &codes = c.streets[i.text];
                        if (std::find(codes.begin(), codes.end(), row.code) == codes.end())
                            codes.push_back(row.code);
                    }
                }
            }
        }
        t.mode = chome && !ban ? NumberMode::Chome : (ban && !chome ? NumberMode::Ban : NumberMode::Open);
        t.floors = std::all_of(t.rows.begin(), t.rows.end(), [](const TownRow &row) {
            return hasKind(row.notes, Item::Kind::Floor) || hasKind(row.notes, Item::Kind::FloorUnknown);
        });
    }

    // Buildings: a town of floors belongs to the longest other town its name begins with.
    for (const auto &[name, b] : byFolded) {
        if (!c.towns[size_t(b)].floors)
            continue;
        for (qsizetype n = name.size() - 1; n > 0; --n) {
            const auto f = c.byName.find(name.first(n));
            if (f == c.byName.end())
                continue;
            for (int owner : f->second)
                if (owner != b)
                    c.towns[size_t(owner)].buildings.emplace_back(name.sliced(n).toString(), b);
            break;
        }
    }
    for (Town &t : c.towns)
        std::sort(t.buildings.begin(), t.buildings.end(),
                  [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
}

}  // namespace address

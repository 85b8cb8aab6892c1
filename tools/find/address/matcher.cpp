// Matching an address (matcher.h): the city, the town, then the town's rows
// weighed by their notes.

#include "matcher.h"

#include "facts.h"
#include "normalize.h"
#include "weigh.h"

#include <algorithm>

namespace address {

namespace {

const std::vector<QString> NoStreets;

// Whether the text after a building's name still belongs to the address's
// numbers, floor or brackets, not to a longer name.
bool endsBuildingName(QStringView after)
{
    if (after.isEmpty())
        return true;
    for (QStringView word : {u"ビルディング", u"ビル"})
        if (after.startsWith(word))
            after = after.sliced(word.size());
    if (after.isEmpty())
        return true;
    const QChar c = after.front();
    return isDigit(c) || c == u'-' || c == u'(' || c == u'B' || c == u'b' || after.startsWith(u"地下")
           || after.startsWith(u"地階") || c == u'、' || c == u',';
}

// s without its bracketed notes ("…タワー(東京中央郵便局私書箱第16号)"), or
// with only the brackets taken away ("(アエルビル30F)").
QString withoutNotes(QStringView s, bool keepInside)
{
    QString out;
    out.reserve(s.size());
    int depth = 0;
    for (QChar c : s) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            depth = std::max(0, depth - 1);
        else if (keepInside || depth == 0)
            out += c;
    }
    return out;
}

enum class Level { None, CityOwn, Town };

struct Found {
    Level level = Level::None;
    std::vector<QStringView> codes;
};

class TownMatch
{
public:
    explicit TownMatch(const City &city) : m_city(city) {}

    Found run(QStringView rest)
    {
        rest = withoutSeparators(rest);
        Found found;
        if (rest.isEmpty()) {
            found.level = Level::CityOwn;
            found.codes = m_city.codes;
            return found;
        }
        // Kyoto: a street written before the town ("堀川通寺之内上る…町") comes first.
        if (m_city.kyoto && beginsWithStreet(rest) && afterStreet(rest, found))
            return found;
        if (const auto *towns = longestTown(rest, &m_townLength)) {
            found.level = Level::Town;
            for (int t : *towns)
                weighTown(m_city.towns[size_t(t)], rest.sliced(m_townLength), NoStreets, found.codes);
            return found;
        }
        if (m_city.kyoto && (afterStreet(rest, found) || streetAlone(rest, found)))
            return found;
        if (beginsListedNames(rest, found))
            return found;
        // "大字東今泉875" for 東今泉町: that town or the city's own code, both open.
        for (qsizetype n = std::min(m_city.longestTown, rest.size()); n > 1; --n) {
            const auto f = m_city.withoutMachi.find(rest.first(n));
            if (f == m_city.withoutMachi.end())
                continue;
            if (n < rest.size() && !(isDigit(rest[n]) || rest[n] == u'-' || rest[n] == u'(' || rest[n] == QChar(NumberBreak)))
                continue;
            found.level = Level::Town;
            for (int t : f->second)
                weighTown(m_city.towns[size_t(t)], rest.sliced(n), NoStreets, found.codes);
            if (m_city.fallback >= 0)
                weighTown(m_city.towns[size_t(m_city.fallback)], rest, NoStreets, found.codes);
            return found;
        }
        if (m_city.fallback >= 0) {
            found.level = Level::CityOwn;
            weighTown(m_city.towns[size_t(m_city.fallback)], rest, NoStreets, found.codes);
        }
        return found;
    }

private:
    const City &m_city;
    qsizetype m_townLength = 0;

    const std::vector<int> *longestTown(QStringView s, qsizetype *length) const
    {
        for (qsizetype n = std::min(m_city.longestTown, s.size()); n > 0; --n) {
            const auto f = m_city.byName.find(s.first(n));
            if (f == m_city.byName.end())
                continue;
            // Not inside a number, and in Kyoto not the name of a street.
            if (n < s.size() && isDigit(s[n - 1]) && isDigit(s[n]))
                continue;
            if (m_city.kyoto && s.sliced(n).startsWith(u'通'))
                continue;
            if (f->first.isEmpty())
                continue;
            *length = n;
            return &f->second;
        }
        return nullptr;
    }

    // "大通20丁目" where only 大通西 and 大通東 are listed: a name that
    // begins listed towns' names may be short of one of them; those towns
    // and the city's own code stay open (at most a handful of towns, else
    // the name says too little to count).
    bool beginsListedNames(QStringView rest, Found &found)
    {
        qsizetype n = 0;
        while (n < rest.size() && !isDigit(rest[n]) && rest[n] != u'-' && rest[n] != u'('
               && rest[n] != QChar(NumberBreak))
            ++n;
        if (n < 2)
            return false;
        const QStringView name = rest.first(n);
        std::vector<int> towns;
        for (const auto &[key, list] : m_city.byName)
            if (key.size() > n && key.startsWith(name))
                for (int t : list)
                    if (std::find(towns.begin(), towns.end(), t) == towns.end())
                        towns.push_back(t);
        if (towns.empty() || towns.size() > 8)
            return false;
        found.level = Level::Town;
        for (int t : towns)
            weighTown(m_city.towns[size_t(t)], rest.sliced(n), NoStreets, found.codes);
        if (m_city.fallback >= 0)
            weighTown(m_city.towns[size_t(m_city.fallback)], rest, NoStreets, found.codes);
        return true;
    }

    static bool isDirectionEnd(QChar c)
    {
        return c == u'る' || c == u'ル' || c == u'入' || c == u'目' || c == u'西' || c == u'東';
    }

    // Whether rest names a street direction before its first number.
    static bool beginsWithStreet(QStringView rest)
    {
        qsizetype digit = 0;
        while (digit < rest.size() && !isDigit(rest[digit]))
            ++digit;
        const QString head = streetForm(rest.first(digit));
        return head.contains(u"上る") || head.contains(u"下る") || head.contains(u'入');
    }

    // Kyoto: "河原町通三条上る恵比須町12", "堀川通二条城前二条油小路町284": the
    // longest town that ends where the numbers (or the address) begin, after
    // a street; else the town right after the street direction closest to
    // the numbers.
    bool afterStreet(QStringView rest, Found &found)
    {
        // Japan Post's longest street direction has some 30 characters.
        constexpr qsizetype LongestStreet = 80;
        const qsizetype last = std::min(rest.size() - 1, LongestStreet);
        const auto streetLike = [](QStringView street) {
            const QString f = streetForm(street);
            return street.contains(u'通') || f.contains(u"上る") || f.contains(u"下る") || f.contains(u'入');
        };
        qsizetype at = -1, length = 0;
        const std::vector<int> *towns = nullptr;
        for (qsizetype p = 2; p <= last && !towns; ++p) {
            qsizetype n = 0;
            const auto *t = longestTown(rest.sliced(p), &n);
            if (!t || !streetLike(rest.first(p)))
                continue;
            const qsizetype end = p + n;
            if (end == rest.size() || isDigit(rest[end]) || rest[end] == u'-' || rest[end] == u'('
                || rest[end] == QChar(NumberBreak))
                towns = t, at = p, length = n;
        }
        for (qsizetype p = last; p > 1 && !towns; --p) {
            if (!isDirectionEnd(rest[p - 1]) || !streetLike(rest.first(p)))
                continue;
            qsizetype n = 0;
            if (const auto *t = longestTown(rest.sliced(p), &n))
                towns = t, at = p, length = n;
        }
        if (!towns)
            return false;
        found.level = Level::Town;
        const std::vector<QString> streets{streetForm(rest.first(at))};
        for (int t : *towns)
            weighTown(m_city.towns[size_t(t)], rest.sliced(at + length), streets, found.codes);
        return true;
    }

    // Kyoto: a street direction and no town ("河原町通四条上る"): the rows
    // that list it.
    bool streetAlone(QStringView rest, Found &found)
    {
        for (qsizetype p = std::min<qsizetype>(rest.size(), 80); p > 1; --p) {
            if (!isDirectionEnd(rest[p - 1]))
                continue;
            const auto f = m_city.streets.find(streetForm(rest.first(p)));
            if (f == m_city.streets.end())
                continue;
            found.level = Level::Town;
            found.codes.insert(found.codes.end(), f->begin(), f->end());
            return true;
        }
        return false;
    }

    void weighTown(const Town &town, QStringView rest, const std::vector<QString> &given,
                   std::vector<QStringView> &codes)
    {
        const Facts facts = readFacts(rest);
        std::vector<QString> streets = given;
        streets.insert(streets.end(), facts.streets.begin(), facts.streets.end());

        // A building of the town written after the numbers.
        if (!town.buildings.empty()) {
            const QString outside = withoutNotes(facts.tail, false);
            const QString inside = withoutNotes(facts.tail, true);
            for (const auto &[name, b] : town.buildings) {
                const QString &tail = outside.startsWith(name) ? outside : inside;
                if (!tail.startsWith(name))
                    continue;
                const QStringView after = QStringView(tail).sliced(name.size());
                const Town &building = m_city.towns[size_t(b)];
                const Facts none = readFacts(QStringView());
                const Reading r{none, building, readFloor(after), after, streets};
                for (QStringView c : weigh(r).codes)
                    codes.push_back(c);
                if (endsBuildingName(after))
                    return;
                break;  // a longer name: the town's own rows stay open too
            }
        }
        const Reading r{facts, town, town.floors ? readFloor(rest) : FloorFact{}, rest, streets};
        const Weighed w = weigh(r);
        codes.insert(codes.end(), w.codes.begin(), w.codes.end());
        // No row of the town fits its numbers: the city's own code is as likely.
        if (w.noneHolds && m_city.fallback >= 0 && &town != &m_city.towns[size_t(m_city.fallback)])
            for (const TownRow &row : m_city.towns[size_t(m_city.fallback)].rows)
                if (row.other || row.notes.empty())
                    codes.push_back(row.code);
    }
};

// A postal code at the start ("1000001", "100-0001"), passed over.
QStringView withoutPostalCode(QStringView s)
{
    qsizetype n = 0;
    while (n < s.size() && (isDigit(s[n]) || s[n] == u'-'))
        ++n;
    const QStringView head = s.first(n);
    int digits = 0;
    for (QChar c : head)
        digits += isDigit(c);
    if (digits == 7 && (head.size() == 7 || (head.size() == 8 && head[3] == u'-')))
        return s.sliced(n);
    return s;
}

}  // namespace

QStringList Matcher::match(QStringView address)
{
    const QString folded = fold(address);
    QStringView s = withoutPostalCode(folded);
    while (s.startsWith(u'-'))
        s = s.sliced(1);

    int prefecture = -1;
    const auto &prefectures = m_table.foldedPrefectures();
    for (size_t p = 0; p < prefectures.size(); ++p) {
        if (!prefectures[p].isEmpty() && s.startsWith(prefectures[p])) {
            prefecture = int(p);
            s = s.sliced(prefectures[p].size());
            break;
        }
    }

    std::vector<QStringView> town, cityOwn;
    for (qsizetype n = std::min(m_table.longestCity(), s.size()); n > 0; --n) {
        const auto f = m_table.cityNames().find(s.first(n));
        if (f == m_table.cityNames().end())
            continue;
        bool any = false;
        for (int c : f->second) {
            if (prefecture >= 0 && m_table.prefectureOf(c) != prefecture)
                continue;
            any = true;
            TownMatch m(m_table.city(c));
            Found found = m.run(s.sliced(n));
            auto &into = found.level == Level::Town ? town : cityOwn;
            into.insert(into.end(), found.codes.begin(), found.codes.end());
        }
        if (any)
            break;
    }
    std::vector<QStringView> &codes = town.empty() ? cityOwn : town;
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    QStringList out;
    out.reserve(qsizetype(codes.size()));
    for (QStringView c : codes)
        out += c.toString();
    return out;
}

}  // namespace address

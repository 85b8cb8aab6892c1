// Reading Japan Post's notes (notes.h): a hand-written parser over the
// folded text, an item at a time, then the units, 丁目 and names that items
// of one list share.

#include "notes.h"

#include "normalize.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace address {

Fit fitAnd(Fit a, Fit b)
{
    if (a == Fit::No || b == Fit::No)
        return Fit::No;
    if (a == Fit::Maybe || b == Fit::Maybe)
        return Fit::Maybe;
    if (a == Fit::Weak || b == Fit::Weak)
        return Fit::Weak;
    return Fit::Yes;
}

Fit fitOr(Fit a, Fit b)
{
    if (a == Fit::Yes || b == Fit::Yes)
        return Fit::Yes;
    if (a == Fit::Maybe || b == Fit::Maybe)
        return Fit::Maybe;
    if (a == Fit::Weak || b == Fit::Weak)
        return Fit::Weak;
    return Fit::No;
}

QString streetForm(QStringView folded)
{
    QString s = folded.toString();
    s.replace(QStringLiteral("上ル"), QStringLiteral("上る"));
    s.replace(QStringLiteral("下ル"), QStringLiteral("下る"));
    s.replace(QStringLiteral("入ル"), QStringLiteral("入"));
    s.replace(QStringLiteral("入る"), QStringLiteral("入"));
    s.remove(u'通');  // often left out: 丸太町柳馬場東入
    return s;
}

namespace {

// A cursor over one item's text.
struct Cursor {
    QStringView s;
    qsizetype at = 0;

    bool end() const { return at >= s.size(); }
    bool digit() const { return !end() && isDigit(s[at]); }
    bool take(QStringView word)
    {
        if (!s.sliced(at).startsWith(word))
            return false;
        at += word.size();
        return true;
    }
    std::optional<int> number()
    {
        if (!digit())
            return std::nullopt;
        long long n = 0;
        while (digit()) {
            n = std::min<long long>(n * 10 + (s[at].unicode() - u'0'), 1000000000);
            ++at;
        }
        return int(n);
    }
};

enum class Unit { None, Chome, Banchi, Go, Other };

// A unit after a number: 丁目, 番地/番, 号; any other counter (区, 線, 条, 班,
// 階, ...) is Other.
Unit takeUnit(Cursor &c)
{
    if (c.take(u"丁目"))
        return Unit::Chome;
    if (c.take(u"番地") || c.take(u"番"))
        return Unit::Banchi;
    if (c.take(u"号"))
        return Unit::Go;
    for (QStringView other : {u"地割", u"区", u"線", u"条", u"班", u"林班", u"階", u"丁", u"筋目"})
        if (c.take(other))
            return Unit::Other;
    return Unit::None;
}

// A 番地 with an optional branch: "12", "12-3", "12の3", "12番地の3",
// "12番3", "12番地3"; *unit is the unit after the last number.
std::optional<Ban> takeBan(Cursor &c, Unit *unit, bool *sawUnit, bool allowGo = false)
{
    const auto first = c.number();
    if (!first)
        return std::nullopt;
    Ban b{*first, -1};
    const qsizetype back = c.at;
    Unit u = takeUnit(c);
    if (u == Unit::Chome || u == Unit::Other)
        return std::nullopt;
    if (u != Unit::None)
        *sawUnit = true;
    if (u == Unit::Go && allowGo) {
        *unit = u;
        return b;
    }
    if (u != Unit::Go) {
        const qsizetype beforeSep = c.at;
        const bool sep = c.take(u"-") || c.take(u"の");
        if ((sep || u == Unit::Banchi) && c.digit()) {
            b.sub = *c.number();
            const Unit after = takeUnit(c);
            if (after == Unit::Chome || after == Unit::Other)
                return std::nullopt;
            if (after != Unit::None)
                *sawUnit = true;
            u = after == Unit::None ? u : after;
            // A chome-ban-go triple: 1-1-8.
            if (c.take(u"-") && c.digit())
                return std::nullopt;
        } else {
            c.at = beforeSep;
        }
    } else {
        c.at = back;  // "N号" alone is no 番地
        return std::nullopt;
    }
    *unit = u;
    return b;
}

// The numbers of one item, after its name: the item's chome, ban and
// chiwari filled; false when the text is not one of the forms read here.
bool parseNumbers(Cursor &c, Item &item)
{
    // 第N地割 [~ 第M地割]
    if (c.take(u"第")) {
        const auto lo = c.number();
        if (!lo || !c.take(u"地割"))
            return false;
        int hi = *lo;
        if (c.take(u"~")) {
            if (!c.take(u"第"))
                return false;
            const auto h = c.number();
            if (!h || !c.take(u"地割"))
                return false;
            hi = *h;
        }
        item.chiwari.push_back({*lo, hi});
        return c.end();
    }

    // A chome-ban-go triple: a-b-c.
    {
        Cursor t = c;
        const auto a = t.number();
        if (a && t.take(u"-")) {
            const auto b = t.number();
            if (b && t.take(u"-")) {
                const auto g = t.number();
                if (g && t.end()) {
                    item.chome.push_back({*a, *a});
                    item.ban.push_back({{*b, *g}, {*b, *g}});
                    c = t;
                    return true;
                }
            }
        }
    }

    // N丁目 / N~M丁目 / N・M丁目, then maybe 番地.
    {
        Cursor t = c;
        std::vector<NumberRange> chome;
        for (;;) {
            const auto lo = t.number();
            if (!lo)
                break;
            int hi = *lo;
            if (t.take(u"~")) {
                const auto h = t.number();
                if (!h)
                    break;
                hi = *h;
            }
            if (t.take(u"丁目")) {
                chome.push_back({*lo, hi});
                if (t.take(u"・"))
                    continue;
                break;
            }
            if (t.take(u"・")) {
                chome.push_back({*lo, hi});
                continue;
            }
            chome.clear();
            break;
        }
        if (!chome.empty()) {
            item.chome = chome;
            c = t;
            if (c.end())
                return true;
        }
    }

    // 番地: a list of ranges joined by ・.
    bool anyUnit = false;
    for (;;) {
        Unit unit = Unit::None;
        const auto lo = takeBan(c, &unit, &anyUnit);
        if (!lo)
            return false;
        BanRange r{*lo, *lo};
        if (c.take(u"以下")) {
            r.lo = {-1, -1};
        } else if (c.take(u"以上") || c.take(u"以降")) {
            r.hi = {OpenEnd, -1};
        } else if (c.take(u"~")) {
            if (!c.digit()) {
                r.hi = {OpenEnd, -1};
            } else {
                Unit hiUnit = Unit::None;
                // "1番1~23号": a branch number may end the range on its own.
                const auto hi = takeBan(c, &hiUnit, &anyUnit, lo->sub >= 0);
                if (!hi)
                    return false;
                r.hi = *hi;
                // "1番1~23号", "5363-7~8": the upper end is a branch of the same 番地.
                if (lo->sub >= 0 && hi->sub < 0 && hiUnit != Unit::Banchi) {
                    r.hi = {lo->ban, hi->ban};
                }
                if (c.take(u"以下") || c.take(u"以上"))
                    return false;
            }
        }
        item.ban.push_back(r);
        if (c.take(u"・"))
            continue;
        break;
    }
    item.bare = !anyUnit && item.chome.empty();
    return c.end();
}

// The item's text with its bracketed parts taken out: 「…を除く」 makes it
// excepting; other 「…」 and 〔…〕 parts only describe the place.
QString withoutBrackets(QStringView text, bool *excepting)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'「' || c == u'〔') {
            const QChar close = c == u'「' ? u'」' : u'〕';
            const qsizetype end = text.indexOf(close, i + 1);
            const QStringView inside = text.sliced(i + 1, (end < 0 ? text.size() : end) - i - 1);
            // Exceptions, or numbers that narrow the item ("第2地割「70~136」"),
            // are more than the item says; a name alone only describes it.
            if (inside.contains(u"除く") || std::any_of(inside.begin(), inside.end(), isDigit))
                *excepting = true;
            if (end < 0)
                break;
            i = end;
            continue;
        }
        out += c;
    }
    return out;
}

bool isStreet(QStringView s)
{
    const QString f = streetForm(s);
    return s.contains(u'通') && (f.contains(u"上る") || f.contains(u"下る") || f.contains(u'入'));
}

// Words that say more than this parser reads.
bool hasUnreadWords(QStringView s)
{
    for (QStringView w : {u"除く", u"以外", u"及び", u"その他", u"以内", u"を"})
        if (s.contains(w))
            return true;
    return false;
}

Item parseItem(QStringView raw)
{
    Item item;
    const QString text = withoutBrackets(raw, &item.excepting);
    if (text == u"その他") {
        item.kind = Item::Kind::Other;
    } else if (text == u"次のビルを除く") {
        item.kind = Item::Kind::ExceptBuildings;
    } else if (text == u"番地") {
        item.kind = Item::Kind::BanchiNext;
    } else if (text == u"丁目") {
        item.kind = Item::Kind::ChomeNext;
    } else if (text == u"地階・階層不明") {
        item.kind = Item::Kind::FloorUnknown;
    } else if (text.endsWith(u'階') && text.size() > 1
               && std::all_of(text.begin(), text.end() - 1, [](QChar c) { return isDigit(c); })) {
        item.kind = Item::Kind::Floor;
        item.floor = QStringView(text).chopped(1).toInt();
    } else if (hasUnreadWords(text) || text.isEmpty()) {
        item.kind = Item::Kind::Unknown;
    } else if (isStreet(text)) {
        item.kind = Item::Kind::Street;
        item.text = streetForm(text);
    } else {
        // A name, then maybe numbers: the name ends where 第N or a digit begins.
        qsizetype n = 0;
        while (n < text.size() && !isDigit(text[n])
               && !(text[n] == u'第' && n + 1 < text.size() && isDigit(text[n + 1])))
            ++n;
        item.text = text.first(n);
        if (n == text.size()) {
            item.kind = Item::Kind::Name;
        } else {
            Cursor c{QStringView(text).sliced(n)};
            item.kind = parseNumbers(c, item) ? Item::Kind::Numbers : Item::Kind::Unknown;
            // A name with a kanji numeral in it ("五反田" folds to "5反田") is
            // still a name, when nothing in it reads as a number's unit or range.
            static const QRegularExpression numberish(QStringLiteral("[~\\-・]|丁目|番|号|地割|以"));
            if (item.kind == Item::Kind::Unknown && !text.contains(numberish)
                && !std::all_of(text.begin(), text.end(), [](QChar ch) { return isDigit(ch); })) {
                item = Item{};
                item.kind = Item::Kind::Name;
                item.text = text;
            }
        }
    }
    return item;
}

// Splits at 、 outside brackets.
std::vector<QStringView> splitItems(QStringView s)
{
    std::vector<QStringView> parts;
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'「' || c == u'〔')
            ++depth;
        else if ((c == u'」' || c == u'〕') && depth > 0)
            --depth;
        else if (c == u'、' && depth == 0) {
            parts.push_back(s.sliced(from, i - from));
            from = i + 1;
        }
    }
    parts.push_back(s.sliced(from));
    return parts;
}

}  // namespace

Note parseNote(QStringView folded)
{
    Note note;
    // A note that as a whole lists what it leaves out is not read.
    if (folded.endsWith(u"を除く") && folded != u"次のビルを除く") {
        note.items.push_back(Item{});
        return note;
    }
    for (QStringView part : splitItems(folded))
        note.items.push_back(parseItem(part));
    auto &items = note.items;

    // Kyoto: a list that holds street directions holds nothing else.
    const bool streets
        = std::any_of(items.begin(), items.end(), [](const Item &i) { return i.kind == Item::Kind::Street; });
    if (streets) {
        for (qsizetype k = 0; k < qsizetype(items.size()); ++k) {
            Item &i = items[size_t(k)];
            if (i.kind == Item::Kind::Name || i.kind == Item::Kind::Numbers || i.kind == Item::Kind::Unknown) {
                const QString raw = streetForm(splitItems(folded)[size_t(k)].toString());
                i = Item{};
                i.kind = Item::Kind::Street;
                i.text = raw;
            }
        }
        return note;
    }

    for (size_t k = 0; k < items.size(); ++k) {
        Item &i = items[k];
        if (i.kind != Item::Kind::Numbers)
            continue;
        if (i.bare) {
            // The unit of the next item that has one.
            for (size_t n = k + 1; n < items.size(); ++n) {
                const Item &next = items[n];
                if (next.kind != Item::Kind::Numbers || next.bare)
                    continue;
                if (!next.chome.empty() && next.ban.empty()) {
                    // "2、3丁目": the numbers were 丁目.
                    bool simple = true;
                    for (const BanRange &r : i.ban)
                        simple = simple && r.lo.sub < 0 && r.hi.sub < 0 && r.lo.ban >= 0 && r.hi.ban != OpenEnd;
                    if (!simple) {
                        i.kind = Item::Kind::Unknown;
                        break;
                    }
                    for (const BanRange &r : i.ban)
                        i.chome.push_back({r.lo.ban, r.hi.ban});
                    i.ban.clear();
                }
                break;
            }
            // A bare number after a 番地 with a branch ("10番地の2、5") is not read.
            if (k > 0 && items[k - 1].kind == Item::Kind::Numbers) {
                for (const BanRange &r : items[k - 1].ban)
                    if (r.lo.sub >= 0 || r.hi.sub >= 0)
                        i.kind = Item::Kind::Unknown;
            }
        }
        if (k == 0 || i.kind != Item::Kind::Numbers)
            continue;
        const Item &prev = items[k - 1];
        if (prev.kind != Item::Kind::Numbers)
            continue;
        // "2丁目1番、2番": still in 2丁目.
        if (i.chome.empty() && i.chiwari.empty() && !i.ban.empty() && !prev.chome.empty() && !prev.ban.empty())
            i.chome = prev.chome;
        // "新田17-2、37番地": still at 新田.
        if (i.text.isEmpty())
            i.text = prev.text;
    }
    return note;
}

}  // namespace address

// Weighing a town's rows (weigh.h).

#include "weigh.h"

#include <algorithm>

namespace address {

namespace {

// A building's rows (floors) look for the name only in nameArea, and a miss is Weak. Other rows
// need the name to begin the rest, or the text after the 丁目. A miss is No when the address puts a
// name first, else Weak.
Fit nameFit(QStringView name, const Reading &r)
{
    if (r.town.floors)
        return r.nameArea.contains(name) ? Fit::Yes : Fit::Weak;
    if (r.facts.rest.startsWith(name) || (!r.facts.afterChome.isEmpty() && r.facts.afterChome.startsWith(name)))
        return Fit::Yes;
    return r.facts.nameFirst ? Fit::No : Fit::Weak;
}

// Whether (ban, sub) lies in range: Maybe where only the branch the address
// leaves out would tell.
Fit banFit(const BanRange &range, int ban, int sub)
{
    // Yes: it lies before lo (after hi); Maybe: the branch would tell.
    const auto beforeLow = [&](const Ban &lo) {
        if (lo.ban < 0)
            return Fit::No;  // no lower end
        if (ban < lo.ban)
            return Fit::Yes;
        // At lo's own 番 with a branch given, an address with no branch is Maybe. With lo = 5-3,
        // the address 5-2 lies before (Yes), 5-4 does not (No), and plain 5 is Maybe.
        if (ban == lo.ban && lo.sub >= 0)
            return sub < 0 ? Fit::Maybe : (sub < lo.sub ? Fit::Yes : Fit::No);
        return Fit::No;
    };
    const auto afterHigh = [&](const Ban &hi) {
        if (hi.ban == OpenEnd)
            return Fit::No;
        if (ban > hi.ban)
            return Fit::Yes;
        if (ban == hi.ban && hi.sub >= 0)
            return sub < 0 ? Fit::Maybe : (sub > hi.sub ? Fit::Yes : Fit::No);
        return Fit::No;
    };
    // A Yes from either side puts the number outside the range. For the range 3–7, ban 8 makes
    // afterHigh Yes, so the result is No.
    const Fit b = beforeLow(range.lo), a = afterHigh(range.hi);
    if (b == Fit::Yes || a == Fit::Yes)
        return Fit::No;
    if (b == Fit::Maybe || a == Fit::Maybe)
        return Fit::Maybe;
    return Fit::Yes;
}

Fit numbersFit(const Item &item, const Facts &facts, NumberMode mode)
{
    const Resolved n = resolve(facts, mode);
    Fit fit = Fit::Yes;
    // The 地割 comes first: an address without one can't be told (Maybe), and one outside every
    // range rules the item out.
    if (!item.chiwari.empty()) {
        if (n.chiwari < 0)
            return Fit::Maybe;
        if (std::none_of(item.chiwari.begin(), item.chiwari.end(),
                         [&](const NumberRange &r) { return r.contains(n.chiwari); }))
            return Fit::No;
    }
    if (!item.chome.empty()) {
        // A missing 丁目 is No only when the facts say the address has none; otherwise it may just
        // be unread, so Maybe.
        if (n.chome < 0)
            return n.chomeAbsent ? Fit::No : Fit::Maybe;
        if (std::none_of(item.chome.begin(), item.chome.end(),
                         [&](const NumberRange &r) { return r.contains(n.chome); }))
            return Fit::No;
    }
    if (!item.ban.empty()) {
        // A 番地 of the town with no 丁目 named is not in a 丁目 the address names.
        if (item.chome.empty() && n.chome >= 0)
            return Fit::No;
        if (n.ban < 0)
            return Fit::Maybe;
        // Any of the item's 番 ranges may hold (fitOr); the best of them is then joined to the fit
        // so far.
        Fit any = Fit::No;
        for (const BanRange &r : item.ban)
            any = fitOr(any, banFit(r, n.ban, n.sub));
        fit = fitAnd(fit, any);
    }
    return fit;
}

Fit itemFit(const Item &item, const Reading &r)
{
    const Facts &f = r.facts;
    Fit fit = Fit::Maybe;
    switch (item.kind) {
    case Item::Kind::Unknown:
    case Item::Kind::Other:
        fit = Fit::Maybe;
        break;
    case Item::Kind::ExceptBuildings:
        fit = Fit::Yes;
        break;
    case Item::Kind::BanchiNext:
        // 番地 must be what comes next. No numbers, or a 丁目 or 地割 first, rules it out. A 番 first, or
        // a town that reads bare numbers as 番, holds. An Open town leaves it Maybe.
        if (f.count == 0 || f.first == FirstNumber::Chome || f.first == FirstNumber::Chiwari)
            fit = Fit::No;
        else if (f.first == FirstNumber::Ban || r.town.mode == NumberMode::Ban)
            fit = Fit::Yes;
        else
            fit = r.town.mode == NumberMode::Open ? Fit::Maybe : Fit::No;
        break;
    case Item::Kind::ChomeNext:
        if (f.count == 0 || f.first == FirstNumber::Ban)
            fit = Fit::No;
        else
            fit = f.first == FirstNumber::Chome ? Fit::Yes : Fit::Maybe;
        break;
    case Item::Kind::Floor:
        fit = r.floor.kind == FloorKind::Floor && r.floor.floor == item.floor ? Fit::Yes : Fit::No;
        break;
    case Item::Kind::FloorUnknown:
        // The row for an unknown floor holds only when the address names no floor.
        fit = r.floor.kind == FloorKind::Floor ? Fit::No : Fit::Yes;
        break;
    case Item::Kind::Street:
        // With no street directions given, a Kyoto row stays open, but only weakly.
        if (r.streets.empty())
            fit = Fit::Weak;
        else
            fit = std::find(r.streets.begin(), r.streets.end(), item.text) != r.streets.end() ? Fit::Yes : Fit::No;
        break;
    case Item::Kind::Name:
        fit = nameFit(item.text, r);
        break;
    case Item::Kind::Numbers:
        // A Numbers item with text needs that text as a prefix, and its numbers are read again
        // from just after it. When the prefix is missing, the item is No if a name comes first,
        // else at most Weak.
        if (item.text.isEmpty()) {
            fit = numbersFit(item, f, r.town.mode);
        } else if (f.rest.startsWith(item.text)) {
            const Facts after = readFacts(f.rest.sliced(item.text.size()));
            fit = numbersFit(item, after, r.town.mode);
        } else {
            fit = f.nameFirst ? Fit::No : fitAnd(Fit::Weak, numbersFit(item, f, r.town.mode));
        }
        break;
    }
    // An excepting item that holds leaves the row open, since what it excepts may still be meant.
    if (item.excepting && fit == Fit::Yes)
        fit = Fit::Maybe;
    return fit;
}

Fit rowFit(const TownRow &row, const Reading &r)
{
    Fit fit = Fit::Yes;
    // A row with no notes holds (Yes). Each note needs one item that holds.
    for (const Note &note : row.notes) {
        Fit any = Fit::No;
        for (const Item &item : note.items)
            any = fitOr(any, itemFit(item, r));
        fit = fitAnd(fit, any);
    }
    return fit;
}

}  // namespace

Weighed weigh(const Reading &r)
{
    const auto &rows = r.town.rows;
    std::vector<Fit> fits(rows.size(), Fit::No);
    bool anyYes = false, allNo = true;
    // The first pass weighs only the ordinary rows. Rest-of-town rows stay No until the second
    // pass, which needs anyYes and allNo from this one.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].other)
            continue;
        fits[i] = rowFit(rows[i], r);
        anyYes = anyYes || fits[i] == Fit::Yes;
        allNo = allNo && fits[i] == Fit::No;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].other)
            continue;
        // The rest of the town holds only when every other row is out, is out when any holds, and
        // is Maybe otherwise.
        const Fit rest = anyYes ? Fit::No : (allNo ? Fit::Yes : Fit::Maybe);
        // The rest of the town may still carry a note of its own.
        fits[i] = rows[i].notes.size() == 1 && rows[i].notes.front().only(Item::Kind::Other)
                      ? rest
                      : fitAnd(rest, rowFit(rows[i], r));
        // A rest row that holds sets anyYes, so the take pass below drops Weak rows.
        anyYes = anyYes || fits[i] == Fit::Yes;
    }
    Weighed w;
    for (size_t i = 0; i < rows.size(); ++i) {
        // When some row holds, only Yes and Maybe rows are taken; otherwise every row that is not
        // No, Weak included.
        const bool take = anyYes ? (fits[i] == Fit::Yes || fits[i] == Fit::Maybe) : fits[i] != Fit::No;
        if (take)
            w.codes.push_back(rows[i].code);
    }
    // No row taken: every code is given, and noneHolds tells the caller that every row was out.
    if (w.codes.empty()) {
        w.noneHolds = true;
        for (const TownRow &row : rows)
            w.codes.push_back(row.code);
    }
    return w;
}

}  // namespace address

#include "hitorder.h"

#include "sortbyruns.h"

#include <QChar>

#include <algorithm>

bool hitLess(const RecordTable &table, std::uint32_t a, std::uint32_t b)
{
    // Equal lines (common: a postal number with several records listed twice)
    // go by table order at once.
    if (table.joinedLine(a) == table.joinedLine(b))
        return a < b;
    if (const int c = table.DataNums(a).compare(table.DataNums(b), Qt::CaseInsensitive))
        return c < 0;
    if (const int c = table.DataTexts(a).compare(table.DataTexts(b), Qt::CaseInsensitive))
        return c < 0;
    if (const int c = table.joinedLine(a).compare(table.joinedLine(b), Qt::CaseSensitive))
        return c < 0;
    return a < b;
}

namespace {

// A number field case-folded unit by unit, four units to a word, the first
// highest: comparing two such keys compares the fields as Qt's
// case-insensitive comparison does, for fields of 8 units without surrogates.
struct FoldedNumber {
    std::uint64_t high = 0, low = 0;
    std::uint32_t record = 0;
};

bool foldNumber(QStringView number, FoldedNumber &f)
{
    if (number.size() != 8)
        return false;
    for (qsizetype i = 0; i < 8; ++i) {
        const char16_t u = number[i].unicode();
        if (QChar::isSurrogate(u))
            return false;
        const char16_t folded
            = u < 0x80 ? ((u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u) : char16_t(QChar::toCaseFolded(char32_t(u)));
        std::uint64_t &word = i < 4 ? f.high : f.low;
        word = word << 16 | folded;
    }
    return true;
}

}  // namespace

void sortHits(const RecordTable &table, HitList &hits)
{
    std::vector<FoldedNumber> keys(hits.size());
    for (size_t i = 0; i < hits.size(); ++i) {
        keys[i].record = hits[i];
        if (!foldNumber(table.DataNums(hits[i]), keys[i])) {
            std::sort(hits.begin(), hits.end(), [&](std::uint32_t a, std::uint32_t b) { return hitLess(table, a, b); });
            return;
        }
    }
    const auto less = [&](const FoldedNumber &a, const FoldedNumber &b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        return hitLess(table, a.record, b.record);
    };
    // Data files list their records mostly in order: few merge passes.
    std::vector<FoldedNumber> buffer(keys.size());
    const FoldedNumber *sorted = sortByRuns(keys.data(), buffer.data(), keys.size(), less);
    for (size_t i = 0; i < hits.size(); ++i)
        hits[i] = sorted[i].record;
}

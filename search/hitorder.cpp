#include "hitorder.h"

#include <algorithm>

bool hitLess(const RecordTable &table, std::uint32_t a, std::uint32_t b)
{
    if (const int c = table.DataNums(a).compare(table.DataNums(b), Qt::CaseInsensitive))
        return c < 0;
    if (const int c = table.DataTexts(a).compare(table.DataTexts(b), Qt::CaseInsensitive))
        return c < 0;
    if (const int c = table.joinedLine(a).compare(table.joinedLine(b), Qt::CaseSensitive))
        return c < 0;
    return a < b;
}

void sortHits(const RecordTable &table, HitList &hits)
{
    std::sort(hits.begin(), hits.end(), [&](std::uint32_t a, std::uint32_t b) { return hitLess(table, a, b); });
}

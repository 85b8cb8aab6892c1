#include "listorder.h"

#include "data/dataformat.h"
#include "pagebuffer.h"
#include "sortbyruns.h"

#include <QString>

#include <bit>
#include <cstring>

namespace ListOrder {

namespace {

using DataFormat::NumberLength;

QStringView numberOf(QStringView line)
{
    return line.first(NumberLength);
}

// The case-folded number fields of some lines as integers whose order is the
// case-insensitive order of the fields: each folded unit becomes its rank
// among the folded units in use, `bits` wide, the first unit highest. Not
// `exact` when that cannot be done: more than 256 distinct folded units, or a
// surrogate (Qt folds those in pairs).
struct NumberRanks {
    bool exact = false;
    int bits = 0;
    std::vector<std::uint8_t> rank;

    template <typename LineOf>
    NumberRanks(const std::uint32_t *elements, std::size_t count, LineOf lineOf)
    {
        std::vector<std::uint64_t> used(0x10000 / 64, 0);
        for (std::size_t i = 0; i < count; ++i) {
            for (QChar c : numberOf(lineOf(elements[i]))) {
                if (c.isSurrogate())
                    return;
                const char16_t f = char16_t(foldCase(c.unicode()));
                used[f / 64] |= std::uint64_t(1) << (f % 64);
            }
        }
        rank.assign(0x10000, 0);
        unsigned ranks = 0;
        for (unsigned u = 0; u < 0x10000; ++u) {
            if (used[u / 64] >> (u % 64) & 1) {
                if (ranks == 256)
                    return;
                rank[u] = std::uint8_t(ranks++);
            }
        }
        bits = 1;
        while ((1u << bits) < ranks)
            ++bits;
        exact = true;
    }

    std::uint64_t key(QStringView line) const
    {
        const char16_t *units = line.utf16();
        const std::uint8_t *ranks = rank.data();
        std::uint64_t k = 0;
        for (qsizetype i = 0; i < NumberLength; ++i)
            k = k << bits | ranks[char16_t(foldCase(units[i]))];
        return k;
    }
    // Whether keys of all number fields fit into the upper half of a 64-bit entry.
    bool narrow() const { return exact && bits * NumberLength <= 32; }
};

// An entry to sort: an element (a line or record number) with its number
// key. Packed: the key in the upper 32 bits, the element in the lower;
// otherwise both in full.
struct KeyedElement {
    std::uint64_t key;
    std::uint32_t element;
};
inline std::uint64_t keyOf(const KeyedElement &e)
{
    return e.key;
}
inline std::uint32_t elementOf(const KeyedElement &e)
{
    return e.element;
}
inline void makeEntry(KeyedElement &e, std::uint64_t key, std::uint32_t element)
{
    e = {key, element};
}
inline std::uint64_t keyOf(std::uint64_t e)
{
    return e >> 32;
}
inline std::uint32_t elementOf(std::uint64_t e)
{
    return std::uint32_t(e);
}
inline void makeEntry(std::uint64_t &e, std::uint64_t key, std::uint32_t element)
{
    e = key << 32 | element;
}

// Element a before element b when their number keys are equal or unknown:
// by their lines, equal lines by element. Kept out of line, so that the
// comparison of keys, which decides most, stays small enough to inline.
template <typename LineOf>
[[gnu::noinline]] bool tieLess(LineOf lineOf, std::uint32_t a, std::uint32_t b)
{
    if (const int c = compareJoined(lineOf(a), lineOf(b)))
        return c < 0;
    return a < b;
}

// Puts elements[0, count) into list order by their lines (lineOf), equal
// lines by element; through scratch for 2 * count entries.
template <typename E, typename LineOf>
void sortWith(const NumberRanks &ranks, std::uint32_t *elements, std::size_t count, LineOf lineOf, E *scratch)
{
    for (std::size_t i = 0; i < count; ++i)
        makeEntry(scratch[i], ranks.exact ? ranks.key(lineOf(elements[i])) : 0, elements[i]);
    const E *sorted = sortByRuns(scratch, scratch + count, count, [&](const E &a, const E &b) {
        if (ranks.exact && keyOf(a) != keyOf(b))
            return keyOf(a) < keyOf(b);
        return tieLess(lineOf, elementOf(a), elementOf(b));
    });
    for (std::size_t i = 0; i < count; ++i)
        elements[i] = elementOf(sorted[i]);
}

template <typename LineOf>
void sortElements(std::uint32_t *elements, std::size_t count, LineOf lineOf)
{
    if (count < 2)
        return;
    const NumberRanks ranks(elements, count, lineOf);
    if (ranks.narrow()) {
        const PageBuffer scratch(2 * count * sizeof(std::uint64_t));
        sortWith(ranks, elements, count, lineOf, scratch.as<std::uint64_t>());
    } else {
        const PageBuffer scratch(2 * count * sizeof(KeyedElement));
        sortWith(ranks, elements, count, lineOf, scratch.as<KeyedElement>());
    }
}

// The character whose UTF-8 sequence starts at p (well-formed UTF-8).
char32_t decodeUtf8At(const unsigned char *p)
{
    if (p[0] < 0x80)
        return p[0];
    if (p[0] < 0xe0)
        return char32_t(p[0] & 0x1f) << 6 | (p[1] & 0x3f);
    if (p[0] < 0xf0)
        return char32_t(p[0] & 0x0f) << 12 | char32_t(p[1] & 0x3f) << 6 | (p[2] & 0x3f);
    return char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3f) << 12 | char32_t(p[2] & 0x3f) << 6 | (p[3] & 0x3f);
}

}  // namespace

int compareLines(QStringView numberA, QStringView textA, QStringView numberB, QStringView textB)
{
    if (const int c = compareFolded(numberA, numberB))
        return c;
    if (const int c = compareFolded(textA, textB))
        return c;
    if (const int c = numberA.compare(numberB, Qt::CaseSensitive))
        return c;
    return textA.compare(textB, Qt::CaseSensitive);
}

int compareJoined(QStringView a, QStringView b)
{
    // Both number fields are 8 characters: the rest of the lines folded is
    // the text fields folded, and the exact order of the whole joined lines
    // is that of the number fields, then the text fields.
    if (const int c = compareFolded(numberOf(a), numberOf(b)))
        return c;
    if (const int c = compareFolded(a.sliced(NumberLength), b.sliced(NumberLength)))
        return c;
    return a.compare(b, Qt::CaseSensitive);
}

int compareUtf8(QByteArrayView a, QByteArrayView b)
{
    // The first place the lines differ, a word at a time. Their number
    // fields are 8 characters each, so up to there both are split alike.
    const auto *pa = reinterpret_cast<const unsigned char *>(a.data());
    const auto *pb = reinterpret_cast<const unsigned char *>(b.data());
    const std::size_t na = std::size_t(a.size()), nb = std::size_t(b.size());
    const std::size_t n = std::min(na, nb);
    std::size_t i = 0;
    while (i + 8 <= n) {
        std::uint64_t x, y;
        std::memcpy(&x, pa + i, 8);
        std::memcpy(&y, pb + i, 8);
        if (x != y)
            break;
        i += 8;
    }
    while (i < n && pa[i] == pb[i])
        ++i;
    if (i == n)
        return na < nb ? -1 : (na > nb ? 1 : 0);  // one is the start of the other: the shorter first
    // The characters there: when their folds differ, they decide, in number
    // field and text field alike (all before them is equal).
    while (i > 0 && (pa[i] & 0xc0) == 0x80)
        --i;
    const char32_t fa = foldCase(decodeUtf8At(pa + i));
    const char32_t fb = foldCase(decodeUtf8At(pb + i));
    if (fa != fb)
        return fa < fb ? -1 : 1;
    // Equal but for case there: the fields in full. The TAB is the ninth character.
    const QString la = QString::fromUtf8(a);
    const QString lb = QString::fromUtf8(b);
    const QStringView va(la), vb(lb);
    return compareLines(va.first(NumberLength), va.sliced(NumberLength + 1), vb.first(NumberLength),
                        vb.sliced(NumberLength + 1));
}

std::uint64_t utf8NumberKey(const char *line, std::uint32_t numberBytes)
{
    if (numberBytes != 8)
        return NoKey;
    std::uint64_t bytes;
    std::memcpy(&bytes, line, 8);
    if (bytes & 0x8080808080808080u)
        return NoKey;
    // A-Z folded to a-z, all 8 bytes at once as SWAR (each byte below 0x80,
    // so no sum carries into the next byte), then the first byte highest.
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    const std::uint64_t atLeastA = bytes + Ones * (0x80 - 'A');
    const std::uint64_t pastZ = bytes + Ones * (0x80 - 'Z' - 1);
    const std::uint64_t upper = atLeastA & ~pastZ & Ones * 0x80;
    std::uint64_t key = bytes | upper >> 2;
    if constexpr (std::endian::native == std::endian::little)
        key = __builtin_bswap64(key);
    return key;
}

void sortLines(const RecordTable &table, std::uint32_t *lines, std::size_t count)
{
    sortElements(lines, count, [&](std::uint32_t line) { return table.line(line); });
}

void sortRecords(const RecordTable &table, HitList &records)
{
    sortElements(records.data(), records.size(), [&](std::uint32_t record) { return table.joinedLine(record); });
}

}  // namespace ListOrder

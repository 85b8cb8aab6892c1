#include "searchengine.h"

#include "data/dataformat.h"
#include "sortbyruns.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

using DataFormat::NumberLength;
// Characters scanned between two progress calls.
constexpr qsizetype ProgressStep = qsizetype(1) << 18;
// Ends every text in the search buffer; a key without it cannot match across texts.
constexpr char16_t Separator = u'\0';

bool isBlankKey(QStringView key)
{
    return std::all_of(key.begin(), key.end(), [](QChar c) { return c == DataFormat::Blank; });
}

// Qt's case folding of one UTF-16 unit that is not a surrogate (the folding
// QString::compare applies with Qt::CaseInsensitive).
inline char16_t foldUnit(char16_t u)
{
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u;
    return char16_t(QChar::toCaseFolded(char32_t(u)));
}

// First position of key (m >= 1 units) in s[0, n), or -1.
inline qsizetype findKey(const char16_t *s, qsizetype n, const char16_t *key, qsizetype m)
{
    if (m > n)
        return -1;
    const qsizetype lastStart = n - m;  // last possible start
    const char16_t first = key[0];
    const char16_t last = key[m - 1];
    const size_t middleBytes = m > 2 ? size_t(m - 2) * sizeof(char16_t) : 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight starts at a time: candidates have the key's first and last unit
    // in place; only those are compared in full.
    const __m128i vf = _mm_set1_epi16(short(first));
    const __m128i vl = _mm_set1_epi16(short(last));
    for (; i + 8 <= lastStart + 1; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + m - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, vf), _mm_cmpeq_epi16(b, vl))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            const qsizetype j = i + bit / 2;
            if (middleBytes == 0 || std::memcmp(s + j + 1, key + 1, middleBytes) == 0)
                return j;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i <= lastStart; ++i) {
        if (s[i] == first && s[i + m - 1] == last
            && (middleBytes == 0 || std::memcmp(s + i + 1, key + 1, middleBytes) == 0))
            return i;
    }
    return -1;
}

// The number field of an indexed line (longer than 9 characters).
inline QStringView numberOf(const RecordTable &table, std::uint32_t line)
{
    return table.line(line).first(NumberLength);
}

// The case-folded number fields as integers whose order is the
// case-insensitive order of the fields: each folded unit becomes its rank
// among the folded units in use, `bits` wide, the first unit highest. Not
// `exact` when that cannot be done: more than 256 distinct folded units, or a
// surrogate (Qt folds those in pairs).
struct NumberKeys {
    bool exact = false;
    int bits = 0;
    std::vector<std::uint8_t> rank;

    NumberKeys(const RecordTable &table, const std::uint32_t *lines, size_t count)
    {
        std::vector<std::uint64_t> used(0x10000 / 64, 0);
        for (size_t i = 0; i < count; ++i) {
            for (QChar c : numberOf(table, lines[i])) {
                if (c.isSurrogate())
                    return;
                const char16_t f = foldUnit(c.unicode());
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

    std::uint64_t key(const RecordTable &table, std::uint32_t line) const
    {
        std::uint64_t k = 0;
        for (QChar c : numberOf(table, line))
            k = k << bits | rank[foldUnit(c.unicode())];
        return k;
    }
};

// An entry to sort: a record with its number key. Narrow: the key in the
// upper 32 bits, the record in the lower; wide: both in full.
struct WideEntry {
    std::uint64_t key;
    std::uint32_t record;
};
inline std::uint64_t keyOf(const WideEntry &e)
{
    return e.key;
}
inline std::uint32_t recordOf(const WideEntry &e)
{
    return e.record;
}
inline std::uint64_t keyOf(std::uint64_t e)
{
    return e >> 32;
}
inline std::uint32_t recordOf(std::uint64_t e)
{
    return std::uint32_t(e);
}
inline void makeEntry(WideEntry &e, std::uint64_t key, std::uint32_t record)
{
    e = {key, record};
}
inline void makeEntry(std::uint64_t &e, std::uint64_t key, std::uint32_t record)
{
    e = key << 32 | record;
}

// QStringView::compare(a, b, Qt::CaseInsensitive), decided at the first
// differing unit when that is plain: no surrogate, different folds.
int compareFolded(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    qsizetype i = 0;
    while (i < n && pa[i] == pb[i])
        ++i;
    if (i == n)
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    if (!QChar::isSurrogate(pa[i]) && !QChar::isSurrogate(pb[i])) {
        const char16_t fa = foldUnit(pa[i]);
        const char16_t fb = foldUnit(pb[i]);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    return a.compare(b, Qt::CaseInsensitive);
}

// Order of two distinct lines whose number fields are equal when folded.
// Both result lines have a TAB after their 8-character number, so the rest of
// the lines folded is the text fields folded; exact order on the whole lines
// is that of the joined lines (number and text, no TAB). Records of one line
// keep table order among themselves.
bool tieLess(const RecordTable &table, std::uint32_t a, std::uint32_t b)
{
    const QStringView la = table.line(a);
    const QStringView lb = table.line(b);
    if (const int c = compareFolded(la.sliced(NumberLength), lb.sliced(NumberLength)))
        return c < 0;
    if (const int c = la.compare(lb, Qt::CaseSensitive))
        return c < 0;
    return a < b;
}

// Puts lines[0, count) (first-seen order on entry) into list order, using
// scratch for 2 * count entries.
template <typename E>
void sortLines(const RecordTable &table, const NumberKeys &keys, std::uint32_t *records, size_t count, E *scratch)
{
    for (size_t i = 0; i < count; ++i)
        makeEntry(scratch[i], keys.exact ? keys.key(table, records[i]) : 0, records[i]);
    const E *sorted = sortByRuns(scratch, scratch + count, count, [&](const E &a, const E &b) {
        if (keys.exact) {
            if (keyOf(a) != keyOf(b))
                return keyOf(a) < keyOf(b);
        } else if (const int c
                   = numberOf(table, recordOf(a)).compare(numberOf(table, recordOf(b)), Qt::CaseInsensitive)) {
            return c < 0;
        }
        return tieLess(table, recordOf(a), recordOf(b));
    });
    for (size_t i = 0; i < count; ++i)
        records[i] = recordOf(sorted[i]);
}

}  // namespace

QString finishedText(qsizetype hitCount)
{
    return QStringLiteral("検索終了 ") + u' ' + QString::number(hitCount) + u'件';
}

QString resultLine(const RecordTable &table, qsizetype record)
{
    const QStringView number = table.DataNums(record);
    const QStringView text = table.DataTexts(record);
    QString line;
    line.reserve(number.size() + 1 + text.size());
    line.append(number);
    line.append(u'\t');
    line.append(text);
    return line;
}

void SearchIndex::Release::operator()(std::byte *p) const noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (mapped) {
        munmap(p, mapped);
        return;
    }
#endif
    delete[] p;
}

SearchIndex::Memory SearchIndex::allocate(std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Huge pages want 2 MiB alignment: map a little more and trim. Worth it
    // from half a huge page on.
    constexpr std::size_t Huge = std::size_t(2) << 20;
    if (bytes >= Huge / 2) {
        const std::size_t keep = (bytes + Huge - 1) & ~(Huge - 1);
        void *map = mmap(nullptr, keep + Huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map != MAP_FAILED) {
            auto *raw = static_cast<std::byte *>(map);
            auto *begin
                = reinterpret_cast<std::byte *>((reinterpret_cast<std::uintptr_t>(raw) + Huge - 1) & ~(Huge - 1));
            if (begin > raw)
                munmap(raw, std::size_t(begin - raw));
            if (std::byte *tail = begin + keep; tail < raw + keep + Huge)
                munmap(tail, std::size_t(raw + keep + Huge - tail));
            madvise(begin, keep, MADV_HUGEPAGE);
            return Memory(begin, Release{keep});
        }
    }
#endif
    return Memory(new std::byte[bytes], Release{0});
}

void SearchIndex::clear()
{
    m_table = nullptr;
    m_memory.reset();
    m_bytes = 0;
    m_count = 0;
    m_records = 0;
    m_starts = nullptr;
    m_text = nullptr;
    m_first = nullptr;
    m_recordList = nullptr;
}

void SearchIndex::rebuild(const RecordTable &table)
{
    clear();
    m_table = &table;
    const qsizetype lines = table.lineCount();

    // The lines that can be found (longer than 9 characters: non-empty
    // entries), as far as the buffer's 32-bit offsets reach.
    std::vector<std::uint32_t> order;
    qsizetype characters = 0;
    for (std::uint32_t id = 0; id < std::uint32_t(lines); ++id) {
        if (table.line(id).size() <= DataFormat::ShortestSplit)
            continue;
        const qsizetype size = table.line(id).size() - NumberLength;
        if (characters + size + 1 > qsizetype(std::numeric_limits<std::uint32_t>::max()))
            break;
        characters += size + 1;
        order.push_back(id);
    }
    size_t count = order.size();
    if (count == 0)
        return;

    const NumberKeys keys(table, order.data(), count);
    if (keys.exact && keys.bits * NumberLength <= 32) {
        const Memory scratch = allocate(2 * count * sizeof(std::uint64_t));
        sortLines(table, keys, order.data(), count, reinterpret_cast<std::uint64_t *>(scratch.get()));
    } else {
        const Memory scratch = allocate(2 * count * sizeof(WideEntry));
        sortLines(table, keys, order.data(), count, reinterpret_cast<WideEntry *>(scratch.get()));
    }

    // Each line's place in the list: identical lines (adjacent now) share
    // one, so their records come out together in table order.
    constexpr std::uint32_t Unlisted = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> place(size_t(lines), Unlisted);
    size_t kept = 0;
    characters = 0;
    for (size_t p = 0; p < count; ++p) {
        if (kept > 0 && table.line(order[p]) == table.line(order[kept - 1])) {
            place[order[p]] = std::uint32_t(kept - 1);
            continue;
        }
        characters += table.line(order[p]).size() - NumberLength + 1;
        place[order[p]] = std::uint32_t(kept);
        order[kept++] = order[p];
    }
    count = kept;
    order.resize(count);

    // How many records each place holds.
    std::vector<std::uint32_t> first(count + 1, 0);
    const qsizetype records = std::min<qsizetype>(table.DataCount(), std::numeric_limits<std::uint32_t>::max() - 1);
    for (qsizetype r = 1; r <= records; ++r)
        if (const std::uint32_t p = place[table.lineOf(r)]; p != Unlisted)
            ++first[p + 1];
    for (size_t p = 0; p < count; ++p)
        first[p + 1] += first[p];
    const size_t listed = first[count];

    m_bytes = (count + 1) * sizeof(std::uint32_t) * 2 + listed * sizeof(std::uint32_t)
        + size_t(characters) * sizeof(char16_t);
    m_memory = allocate(m_bytes);
    auto *starts = reinterpret_cast<std::uint32_t *>(m_memory.get());
    auto *firsts = starts + count + 1;
    auto *recordList = firsts + count + 1;
    auto *text = reinterpret_cast<char16_t *>(recordList + listed);

    // Records by line in list order, each line's records in table order. In
    // two stable passes, so that writes stay close together: first into
    // blocks of up to 2^shift places (few blocks, each filled in order), then
    // within each block, which fits in the cache, to its place.
    std::memcpy(firsts, first.data(), (count + 1) * sizeof(std::uint32_t));
    int shift = 0;
    while ((count >> shift) >= 512)
        ++shift;
    const size_t blocks = (count >> shift) + 1;
    std::vector<std::uint32_t> blockAt(blocks + 1);
    for (size_t b = 0; b <= blocks; ++b)
        blockAt[b] = first[std::min(count, b << shift)];
    {
        const Memory scratch = allocate(std::max<size_t>(listed, 1) * sizeof(std::uint32_t));
        auto *byBlock = reinterpret_cast<std::uint32_t *>(scratch.get());
        std::vector<std::uint32_t> fill(blockAt.begin(), blockAt.end() - 1);
        for (qsizetype r = 1; r <= records; ++r)
            if (const std::uint32_t p = place[table.lineOf(r)]; p != Unlisted)
                byBlock[fill[p >> shift]++] = std::uint32_t(r);
        for (size_t i = 0; i < listed; ++i) {
            const std::uint32_t r = byBlock[i];
            recordList[first[place[table.lineOf(r)]]++] = r;
        }
    }

    std::uint32_t at = 0;
    for (size_t p = 0; p < count; ++p) {
        const QStringView t = table.line(order[p]).sliced(NumberLength);
        starts[p] = at;
        std::memcpy(text + at, t.utf16(), size_t(t.size()) * sizeof(char16_t));
        at += std::uint32_t(t.size());
        text[at++] = Separator;
    }
    starts[count] = at;

    m_count = count;
    m_records = listed;
    m_starts = starts;
    m_first = firsts;
    m_recordList = recordList;
    m_text = text;
}

SearchOutcome SearchIndex::search(QStringView key, const Progress &progress) const
{
    SearchOutcome outcome;
    if (isBlankKey(key)) {
        outcome.blankKey = true;
        outcome.status = finishedText(0);
        return outcome;
    }
    scan(key, outcome.hits, progress);
    outcome.status = finishedText(qsizetype(outcome.hits.size()));
    return outcome;
}

void SearchIndex::scan(QStringView key, HitList &hits, const Progress &progress) const
{
    const qsizetype m = key.size();
    const size_t entries = m_count;
    if (m == 0 || key.front() == u' ' || key.back() == u' ' || entries == 0)
        return;
    hits.reserve(hits.size() + m_records);
    const char16_t *k = key.utf16();
    const char16_t *text = m_text;
    // Every record of entry p, in table order.
    const auto take
        = [&](size_t p) { hits.insert(hits.end(), m_recordList + m_first[p], m_recordList + m_first[p + 1]); };

    if (key.contains(QChar(Separator))) {
        // The separator would let a match run across texts: one text at a time.
        for (size_t p = 0; p < entries; ++p) {
            const qsizetype b = m_starts[p];
            if (findKey(text + b, m_starts[p + 1] - 1 - b, k, m) >= 0)
                take(p);
            if (progress && (p + 1) % 16384 == 0)
                progress(hits);
        }
        return;
    }

    const qsizetype end = m_starts[entries];
    qsizetype pos = 0;  // where the scan goes on
    size_t p = 0;       // the entry whose text holds pos
    while (pos < end) {
        const qsizetype chunkEnd = std::min(end, pos + ProgressStep);
        while (pos < chunkEnd) {
            // Matches that start before chunkEnd.
            const qsizetype stop = std::min(end, chunkEnd + m - 1);
            const qsizetype found = findKey(text + pos, stop - pos, k, m);
            if (found < 0) {
                pos = chunkEnd;
                break;
            }
            const qsizetype at = pos + found;
            // The entry holding at: gallop forward from p, then bisect.
            size_t low = p, high = p + 1, step = 1;
            while (high < entries && m_starts[high] <= at) {
                low = high;
                step *= 2;
                high = low + step;
            }
            high = std::min(high, entries);
            p = size_t(std::upper_bound(m_starts + low + 1, m_starts + high, std::uint32_t(at)) - m_starts) - 1;
            take(p);
            pos = m_starts[++p];
        }
        if (progress && pos < end)
            progress(hits);
    }
}

qsizetype SearchIndex::size() const
{
    return qsizetype(m_records);
}

qsizetype SearchIndex::memoryBytes() const
{
    return qsizetype(m_bytes);
}

#include "resultlines.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Lines are kept in blocks: a small first one, then from the second size
// doubling up to the last (a longer line gets a block of its own).
constexpr std::size_t FirstBlockSize = std::size_t(1) << 18;
constexpr std::size_t SecondBlockSize = std::size_t(2) << 20;
constexpr std::size_t LastBlockSize = std::size_t(8) << 20;
// The entries' blocks: a small first one, then all of the second size.
constexpr std::size_t FirstTakenSize = std::size_t(1) << 15;

// Qt's case folding of one character (the folding QString::compare applies
// with Qt::CaseInsensitive).
char32_t fold(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    return QChar::toCaseFolded(c);
}

// The character whose UTF-8 sequence starts at p (well-formed UTF-8).
char32_t decodeAt(const unsigned char *p)
{
    if (p[0] < 0x80)
        return p[0];
    if (p[0] < 0xe0)
        return char32_t(p[0] & 0x1f) << 6 | (p[1] & 0x3f);
    if (p[0] < 0xf0)
        return char32_t(p[0] & 0x0f) << 12 | char32_t(p[1] & 0x3f) << 6 | (p[2] & 0x3f);
    return char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3f) << 12 | char32_t(p[2] & 0x3f) << 6 | (p[3] & 0x3f);
}

#if defined(__linux__)
// Fresh pages cost a fault each, and the first write to them: from half a
// huge page up, the room is rounded up to huge pages (2 MiB, a fault each),
// where the system allows them.
constexpr std::size_t HugePage = std::size_t(2) << 20;

void *mapPages(std::size_t &size)
{
    if (size < HugePage / 2) {
        void *map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            throw std::bad_alloc();
        return map;
    }
    size = (size + HugePage - 1) & ~(HugePage - 1);
    // Mapped a huge page larger, then cut to a huge page's bounds.
    void *map = mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = std::uintptr_t(map);
    const std::uintptr_t start = (at + HugePage - 1) & ~(HugePage - 1);
    if (start > at)
        munmap(map, start - at);
    munmap(reinterpret_cast<void *>(start + size), at + HugePage - start);
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void *>(start), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void *>(start);
}
#endif

}  // namespace

char *putUtf8(char *o, QStringView s)
{
    const char16_t *p = s.utf16();
    const char16_t *end = p + s.size();
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        else if (QChar::isSurrogate(c))
            c = 0xfffd;
        if (c < 0x800) {
            *o++ = char(0xc0 | c >> 6);
        } else if (c < 0x10000) {
            *o++ = char(0xe0 | c >> 12);
            *o++ = char(0x80 | (c >> 6 & 0x3f));
        } else {
            *o++ = char(0xf0 | c >> 18);
            *o++ = char(0x80 | (c >> 12 & 0x3f));
            *o++ = char(0x80 | (c >> 6 & 0x3f));
        }
        *o++ = char(0x80 | (c & 0x3f));
    }
    return o;
}

ResultLines::Pages::Pages(std::size_t size) : size(size)
{
#if defined(__linux__)
    bytes = static_cast<char *>(mapPages(this->size));
#else
    bytes = new char[size];
#endif
}

ResultLines::Pages::Pages(Pages &&other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), size(other.size), used(other.used)
{}

ResultLines::Pages::~Pages()
{
    if (!bytes)
        return;
#if defined(__linux__)
    munmap(bytes, size);
#else
    delete[] bytes;
#endif
}

ResultLines::ResultLines(ResultLines &&other) noexcept
    : m_blocks(std::move(other.m_blocks)), m_at(std::exchange(other.m_at, nullptr)),
      m_end(std::exchange(other.m_end, nullptr)), m_populated(std::exchange(other.m_populated, nullptr)),
      m_taken(std::move(other.m_taken)), m_takenAt(std::exchange(other.m_takenAt, nullptr)),
      m_takenEnd(std::exchange(other.m_takenEnd, nullptr)), m_runs(std::move(other.m_runs)),
      m_sorted(std::move(other.m_sorted)), m_size(std::exchange(other.m_size, 0)),
      m_hits(std::exchange(other.m_hits, 0))
{}

ResultLines &ResultLines::operator=(ResultLines &&other) noexcept
{
    if (this != &other) {
        m_blocks = std::move(other.m_blocks);
        m_at = std::exchange(other.m_at, nullptr);
        m_end = std::exchange(other.m_end, nullptr);
        m_populated = std::exchange(other.m_populated, nullptr);
        m_taken = std::move(other.m_taken);
        m_takenAt = std::exchange(other.m_takenAt, nullptr);
        m_takenEnd = std::exchange(other.m_takenEnd, nullptr);
        m_runs = std::move(other.m_runs);
        m_sorted = std::move(other.m_sorted);
        m_size = std::exchange(other.m_size, 0);
        m_hits = std::exchange(other.m_hits, 0);
    }
    return *this;
}

ResultLines::~ResultLines() = default;

char *ResultLines::room(std::size_t bytes)
{
    if (std::size_t(m_end - m_at) < bytes) {
        const std::size_t next
            = m_blocks.empty() ? FirstBlockSize : std::clamp(m_blocks.back().size * 2, SecondBlockSize, LastBlockSize);
        const std::size_t size = std::max(next, bytes);
        m_blocks.emplace_back(size);
        m_at = m_blocks.back().bytes;
        m_end = m_at + size;
        m_populated = m_at;
    }
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // The pages ahead made in one system call each 256 KiB, not by a page
    // fault each (best effort: older kernels fault them in as usual).
    if (m_at + bytes > m_populated) {
        constexpr std::size_t Step = std::size_t(1) << 18;
        const auto page = std::uintptr_t(4096);
        auto to = std::max(std::uintptr_t(m_at + bytes), std::uintptr_t(m_populated) + Step);
        to = std::min((to + page - 1) & ~(page - 1), std::uintptr_t(m_end));
        madvise(m_populated, to - std::uintptr_t(m_populated), MADV_POPULATE_WRITE);
        m_populated = reinterpret_cast<char *>(to);
    }
#endif
    return m_at;
}

ResultLines::Taken ResultLines::commit(std::uint32_t length, std::uint32_t numberBytes)
{
    if (m_takenAt == m_takenEnd) {
        const std::size_t size = m_taken.empty() ? FirstTakenSize : SecondBlockSize;
        m_taken.emplace_back(size);
        m_takenAt = reinterpret_cast<Entry *>(m_taken.back().bytes);
        m_takenEnd = m_takenAt + m_taken.back().size / sizeof(Entry);
    }
    char *const line = m_at;
    m_at += length;
    ++m_size;
    ++m_hits;
    m_taken.back().used += sizeof(Entry);
    *m_takenAt = Entry{keyOf(line, numberBytes), line, length, numberBytes, 1};
    return m_takenAt++;
}

ResultLines::Taken ResultLines::append(QStringView number, QStringView section, QStringView rest)
{
    char *const start = room(std::size_t(number.size() + section.size() + rest.size()) * 3 + 2);
    char *o = putUtf8(start, number);
    const auto numberBytes = std::uint32_t(o - start);
    *o++ = '\t';
    o = putUtf8(o, section);
    o = putUtf8(o, rest);
    *o++ = '\n';
    return commit(std::uint32_t(o - start), numberBytes);
}

// Line a before line b in list order (appending order aside).
bool ResultLines::lineBefore(const Entry &ea, const Entry &eb)
{
    // The lines without LF; the first place they differ. Their number fields
    // are 8 characters each, so up to there both are split alike.
    const char *a = ea.line, *b = eb.line;
    const auto *pa = reinterpret_cast<const unsigned char *>(a);
    const auto *pb = reinterpret_cast<const unsigned char *>(b);
    const std::size_t na = ea.length - 1, nb = eb.length - 1;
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
        return na < nb;  // one is the start of the other: the shorter text first
    // The characters there: when their folds differ, they decide, in number
    // field and text field alike (all before them is equal).
    while (i > 0 && (pa[i] & 0xc0) == 0x80)
        --i;
    const char32_t fa = fold(decodeAt(pa + i));
    const char32_t fb = fold(decodeAt(pb + i));
    if (fa != fb)
        return fa < fb;
    // Equal but for case there: Qt's comparisons in full. Number field, TAB,
    // text field: the TAB is the ninth character.
    const QString la = QString::fromUtf8(a, qsizetype(na));
    const QString lb = QString::fromUtf8(b, qsizetype(nb));
    constexpr qsizetype Tab = 8;
    if (const int c = QStringView(la).first(Tab).compare(QStringView(lb).first(Tab), Qt::CaseInsensitive))
        return c < 0;
    if (const int c = QStringView(la).sliced(Tab + 1).compare(QStringView(lb).sliced(Tab + 1), Qt::CaseInsensitive))
        return c < 0;
    return la < lb;
}

// The sort key of a line (see Entry).
std::uint64_t ResultLines::keyOf(const char *line, std::uint32_t numberBytes)
{
    if (numberBytes != 8)
        return None;
    std::uint64_t bytes;
    std::memcpy(&bytes, line, 8);
    if (bytes & 0x8080808080808080u)
        return None;
    // A-Z folded to a-z, all 8 bytes at once (each below 0x80, so no sum
    // carries into the next byte), then the first byte highest.
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    const std::uint64_t atLeastA = bytes + Ones * (0x80 - 'A');
    const std::uint64_t pastZ = bytes + Ones * (0x80 - 'Z' - 1);
    const std::uint64_t upper = atLeastA & ~pastZ & Ones * 0x80;
    std::uint64_t key = bytes | upper >> 2;
    if constexpr (std::endian::native == std::endian::little)
        key = __builtin_bswap64(key);
    return key;
}

void ResultLines::sort()
{
    if (!m_runs.empty() || m_size == 0)
        return;
    // The ascending runs, each within a block of entries.
    for (const Pages &taken : m_taken) {
        const auto *begin = reinterpret_cast<const Entry *>(taken.bytes);
        const Entry *end = begin + taken.used / sizeof(Entry);
        const Entry *from = begin;
        for (const Entry *e = begin + 1; e < end; ++e) {
            if (before(*e, e[-1])) {
                m_runs.emplace_back(from, e);
                from = e;
            }
        }
        if (from < end)
            m_runs.emplace_back(from, end);
    }
    constexpr std::size_t MergedAsTheyAre = 64;
    if (m_runs.size() <= MergedAsTheyAre)
        return;
    // Many runs: the entries sorted outright, through room for them twice.
    const std::size_t count = std::size_t(m_size);
    m_sorted.emplace_back(count * 2 * sizeof(Entry));
    Entry *v = reinterpret_cast<Entry *>(m_sorted.back().bytes);
    Entry *w = v + count;
    std::size_t n = 0;
    for (const Pages &taken : m_taken) {
        std::memcpy(static_cast<void *>(v + n), taken.bytes, taken.used);
        n += taken.used / sizeof(Entry);
    }
    const Entry *sorted = sortByRuns(v, w, count, [](const Entry &a, const Entry &b) { return before(a, b); });
    m_runs.assign(1, {sorted, sorted + count});
}

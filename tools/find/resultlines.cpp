#include "resultlines.h"

#include "utf8.h"

#include <algorithm>
#include <cstring>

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
constexpr std::size_t FirstEntryBlockSize = std::size_t(1) << 15;

}  // namespace

char *ResultLines::beginLine(std::size_t bytes)
{
    if (std::size_t(m_end - m_at) < bytes) {
        const std::size_t next = m_lineBlocks.empty()
            ? FirstBlockSize
            : std::clamp(m_lineBlocks.back().size() * 2, SecondBlockSize, LastBlockSize);
        const std::size_t size = std::max(next, bytes);
        m_lineBlocks.emplace_back(size);
        m_at = reinterpret_cast<char *>(m_lineBlocks.back().data());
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

ResultLines::LineRef ResultLines::endLine(std::uint32_t length, std::uint32_t numberBytes)
{
    if (m_entryAt == m_entryEnd) {
        const std::size_t size = m_entryBlocks.empty() ? FirstEntryBlockSize : SecondBlockSize;
        m_entryBlocks.push_back(EntryBlock{PageBuffer(size)});
        m_entryAt = m_entryBlocks.back().pages.as<Entry>();
        m_entryEnd = m_entryAt + m_entryBlocks.back().pages.size() / sizeof(Entry);
    }
    char *const line = m_at;
    m_at += length;
    ++m_size;
    ++m_hits;
    m_entryBlocks.back().used += sizeof(Entry);
    *m_entryAt = Entry{ListOrder::utf8NumberKey(line, numberBytes), line, length, numberBytes, 1};
    return m_entryAt++;
}

ResultLines::LineRef ResultLines::append(QStringView number, QStringView section, QStringView rest)
{
    char *const start = beginLine(std::size_t(number.size() + section.size() + rest.size()) * 3 + 2);
    char *o = putUtf8(start, number);
    const auto numberBytes = std::uint32_t(o - start);
    *o++ = '\t';
    o = putUtf8(o, section);
    o = putUtf8(o, rest);
    *o++ = '\n';
    return endLine(std::uint32_t(o - start), numberBytes);
}

void ResultLines::sort()
{
    if (!m_runs.empty() || m_size == 0)
        return;
    // The ascending runs, each within a block of entries.
    for (const EntryBlock &block : m_entryBlocks) {
        const auto *begin = block.pages.as<const Entry>();
        const Entry *end = begin + block.used / sizeof(Entry);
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
    // Many runs: the entries sorted outright (a natural merge sort), through
    // room for them twice.
    const std::size_t count = std::size_t(m_size);
    m_sorted = PageBuffer(count * 2 * sizeof(Entry));
    Entry *v = m_sorted.as<Entry>();
    Entry *w = v + count;
    std::size_t n = 0;
    for (const EntryBlock &block : m_entryBlocks) {
        std::memcpy(static_cast<void *>(v + n), block.pages.data(), block.used);
        n += block.used / sizeof(Entry);
    }
    const Entry *sorted = sortByRuns(v, w, count, [](const Entry &a, const Entry &b) { return before(a, b); });
    m_runs.assign(1, {sorted, sorted + count});
}

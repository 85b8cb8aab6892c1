#include "recordtable.h"

#include <cstring>

namespace {
constexpr qsizetype NumberLength = 8;
// A joined line must be longer than this to be split into number and text.
constexpr qsizetype ShortestSplit = 9;

std::uint32_t hashLine(const char16_t *s, qsizetype n)
{
    // Four characters at a time, multiply and fold.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(n);
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, s + i, sizeof w);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    for (; i < n; ++i)
        h = (h ^ s[i]) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return std::uint32_t(h ^ (h >> 32));
}
}

QStringView RecordTable::joinedLine(qsizetype i) const
{
    if (i < 1 || i > DataCount())
        return {};
    return line(m_recordLine[size_t(i - 1)]);
}

QStringView RecordTable::DataNums(qsizetype i) const
{
    const QStringView line = joinedLine(i);
    return line.size() > ShortestSplit ? line.first(NumberLength) : QStringView();
}

QStringView RecordTable::DataTexts(qsizetype i) const
{
    const QStringView line = joinedLine(i);
    return line.size() > ShortestSplit ? line.sliced(NumberLength) : QStringView();
}

void RecordTable::clear()
{
    m_pool.clear();
    m_lineStarts.assign(1, 0);
    m_recordLine.clear();
    m_slots.clear();
}

void RecordTable::appendJoined(QStringView number, QStringView section, QStringView rest)
{
    // The line is put at the pool's end; a line seen before is taken back.
    const qsizetype at = m_pool.size();
    m_pool.resize(at + number.size() + section.size() + rest.size());
    QChar *out = m_pool.data() + at;
    for (QStringView part : {number, section, rest}) {
        if (!part.isEmpty())
            std::memcpy(static_cast<void *>(out), part.data(), size_t(part.size()) * sizeof(QChar));
        out += part.size();
    }
    m_recordLine.push_back(findOrAdd(at));
}

// The number of the line m_pool[from, end), which becomes a new line unless
// an identical one is there already.
std::uint32_t RecordTable::findOrAdd(qsizetype from)
{
    if (2 * size_t(lineCount() + 1) > m_slots.size())
        growSlots();
    const char16_t *s = reinterpret_cast<const char16_t *>(m_pool.constData()) + from;
    const qsizetype n = m_pool.size() - from;
    const std::uint32_t h = hashLine(s, n);
    const size_t mask = m_slots.size() - 1;
    for (size_t p = h & mask;; p = (p + 1) & mask) {
        const std::uint64_t slot = m_slots[p];
        if (slot == 0) {
            const auto id = std::uint32_t(lineCount());
            m_slots[p] = std::uint64_t(h) << 32 | (std::uint64_t(id) + 1);
            m_lineStarts.push_back(m_pool.size());
            return id;
        }
        if (std::uint32_t(slot >> 32) != h)
            continue;
        const auto id = std::uint32_t(slot) - 1;
        const QStringView old = line(id);
        if (old.size() == n && std::memcmp(old.utf16(), s, size_t(n) * sizeof(char16_t)) == 0) {
            m_pool.truncate(from);
            return id;
        }
    }
}

void RecordTable::growSlots()
{
    const size_t lines = size_t(lineCount());
    size_t size = 64;
    while (size < 4 * (lines + 1))
        size *= 2;
    std::vector<std::uint64_t> slots(size, 0);
    const size_t mask = size - 1;
    if (m_slots.empty()) {
        // After squeeze (or at first): the hashes are made again.
        for (std::uint32_t id = 0; id < lines; ++id) {
            const QStringView l = line(id);
            const std::uint64_t h = hashLine(l.utf16(), l.size());
            size_t p = h & mask;
            while (slots[p])
                p = (p + 1) & mask;
            slots[p] = h << 32 | (std::uint64_t(id) + 1);
        }
    } else {
        for (std::uint64_t slot : m_slots) {
            if (!slot)
                continue;
            size_t p = (slot >> 32) & mask;
            while (slots[p])
                p = (p + 1) & mask;
            slots[p] = slot;
        }
    }
    m_slots.swap(slots);
}

void RecordTable::reserve(qsizetype records, qsizetype characters)
{
    m_recordLine.reserve(size_t(records));
    m_lineStarts.reserve(size_t(records) + 1);
    m_pool.reserve(characters);
}

void RecordTable::squeeze()
{
    m_slots = {};
    m_lineStarts.shrink_to_fit();
    m_recordLine.shrink_to_fit();
    m_pool.squeeze();
}

qsizetype RecordTable::memoryBytes() const
{
    return m_pool.capacity() * qsizetype(sizeof(QChar)) + qsizetype(m_lineStarts.capacity() * sizeof(qsizetype))
         + qsizetype(m_recordLine.capacity() * sizeof(std::uint32_t)) + qsizetype(m_slots.capacity() * sizeof(std::uint64_t));
}

RecordTable RecordTable::fromJoinedLines(const QStringList &lines)
{
    RecordTable t;
    for (const QString &l : lines)
        t.appendJoinedLine(l);
    return t;
}

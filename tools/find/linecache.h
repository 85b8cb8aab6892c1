#pragma once

// The byte search's memory of the lines it has taken in one file, so that a
// file that repeats its lines (the same records listed again) decodes each
// distinct line once: a line met again gives the result it gave before, and
// shares its stored result line.
//
// Two levels: RecentLines, a small direct-mapped cache of line hashes, costs
// one look-up a line and notices that a file repeats its lines; only from
// then on are lines looked up and kept in SeenLines, a hash table.

#include "resultlines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

// A line's hash, of its length and three words: the first, the middle and
// the last (overlapping in a short line), mixed with the multipliers of
// MurmurHash3's 64-bit finalizer. Lines that share them meet in a probe and
// are told apart there.
inline std::uint64_t lineHash(const std::uint8_t *p, std::size_t n)
{
    std::uint64_t a = 0, b = 0, c = 0;
    if (n >= 8) {
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + (n - 8) / 2, 8);
        std::memcpy(&c, p + n - 8, 8);
    } else {
        std::memcpy(&a, p, n);
    }
    std::uint64_t h = (a ^ 0x9e3779b97f4a7c15u ^ n) * 0xff51afd7ed558ccdu;
    h = (h ^ (h >> 32) ^ b) * 0xc4ceb9fe1a85ec53u;
    h = (h ^ (h >> 29) ^ c) * 0xff51afd7ed558ccdu;
    return h ^ (h >> 32);
}

// The hashes of a file's latest hit lines: a direct-mapped cache of a few
// thousand slots, each holding the upper half of the last hash that mapped
// to it.
class RecentLines
{
public:
    // A new file: the marks of the files before no longer count.
    void clear() { ++m_file; }
    // Whether a line of hash h was met lately in this file; it is met now.
    bool metAgain(std::uint64_t h)
    {
        std::uint32_t &slot = m_slots[std::size_t(h) & (Size - 1)];
        // The file's number in the mark: a mark left by another file matches
        // only by chance, which costs look-ups, no more.
        const auto mark = std::uint32_t(h >> 32) ^ m_file * 0x9e3779b9u;
        const bool met = slot == mark;
        slot = mark;
        return met;
    }

private:
    static constexpr std::size_t Size = 4096;
    std::array<std::uint32_t, Size> m_slots{};
    std::uint32_t m_file = 0;
};

// The body lines of one file already taken, by their bytes, in a hash table
// with open addressing and linear probing. Lines are kept from the first
// line a file is seen to repeat (RecentLines) on: a line stored before that
// may be stored once more, which only costs room.
class SeenLines
{
public:
    // Forgets all lines (only the slots in use are emptied).
    void clear()
    {
        for (const std::uint32_t i : m_touched)
            m_slots[i] = 0;
        m_touched.clear();
        m_lines.clear();
    }
    // Whether the line [begin, end) of `file`, of hash h (lineHash), was met
    // before: then `hit` is the stored line it gave (nullptr: no hit), else
    // `slot` is where to put it.
    bool find(const std::uint8_t *file, qsizetype begin, qsizetype end, std::uint64_t h, std::size_t &slot,
              ResultLines::LineRef &hit)
    {
        if (2 * (m_lines.size() + 1) > m_slots.size())
            grow();
        m_hash = h;
        const std::uint32_t tag = tagOf(h);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::size_t(h) & mask;; i = (i + 1) & mask) {
            const std::uint64_t s = m_slots[i];
            if (s == 0) {
                slot = i;
                return false;
            }
            if (std::uint32_t(s >> 32) == tag) {
                const Line &l = m_lines[std::uint32_t(s)];
                if (l.length == std::uint64_t(end - begin)
                    && std::memcmp(file + l.start, file + begin, std::size_t(end - begin)) == 0) {
                    hit = l.hit;
                    return true;
                }
            }
        }
    }
    // Puts the line last looked for with find() into `slot`.
    void put(std::size_t slot, std::uint64_t start, std::uint64_t length, ResultLines::LineRef hit)
    {
        m_slots[slot] = std::uint64_t(tagOf(m_hash)) << 32 | m_lines.size();
        m_touched.push_back(std::uint32_t(slot));
        m_lines.push_back(Line{m_hash, start, length, hit});
    }

private:
    // A slot: the hash's tag (never 0) and the line's index; 0 when empty.
    // Small, so that the slots of a large file stay in the cache; the lines
    // themselves are read only when a tag matches.
    struct Line {
        std::uint64_t hash;
        std::uint64_t start;
        std::uint64_t length;
        ResultLines::LineRef hit;
    };
    static std::uint32_t tagOf(std::uint64_t h) { return std::uint32_t(h >> 32) | 1; }
    void grow()
    {
        m_slots.assign(std::max<std::size_t>(1024, m_slots.size() * 2), 0);
        m_touched.clear();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t n = 0; n < m_lines.size(); ++n) {
            std::size_t i = std::size_t(m_lines[n].hash) & mask;
            while (m_slots[i] != 0)
                i = (i + 1) & mask;
            m_slots[i] = std::uint64_t(tagOf(m_lines[n].hash)) << 32 | n;
            m_touched.push_back(std::uint32_t(i));
        }
    }

    std::vector<std::uint64_t> m_slots;
    std::vector<std::uint32_t> m_touched;
    std::vector<Line> m_lines;
    std::uint64_t m_hash = 0;
};

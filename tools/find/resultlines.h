#pragma once

// pellarin-find's hits as result lines in UTF-8 ("number field TAB text
// field LF"), kept in large blocks that never move, each with the sort key
// of its number field. sort() puts them into the list order
// (search/listorder.h), hits of equal lines in the order they were
// appended. Hits found apart (as files searched by two threads) are sorted
// apart and merged by forEachInOrder(), a k-way merge.
//
// The lines hold only characters of the Basic Multilingual Plane, as code
// page 932 decodes to no others: UTF-8 byte order is then UTF-16 unit order,
// and a fold is one character's.

#include "search/listorder.h"
#include "search/pagebuffer.h"
#include "search/sortbyruns.h"

#include <QByteArrayView>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Each part is appended to by a thread of its own: kept on cache lines of
// its own.
class alignas(64) ResultLines
{
    struct Entry;

public:
    // The hits (a line met again in the same file is kept once, with a count).
    qsizetype size() const { return m_hits; }

    // A stored line, to be counted again with repeat().
    using LineRef = Entry *;

    // Appends the hit whose joined line is number + section + rest (number:
    // the 8-character number field).
    LineRef append(QStringView number, QStringView section, QStringView rest);

    // Where to write a line of at most `bytes` bytes, to be kept with
    // endLine(), or left (the next beginLine() writes over it).
    char *beginLine(std::size_t bytes);
    // Keeps the line just written where beginLine() said: `length` bytes with
    // its LF, its number field the first `numberBytes`.
    LineRef endLine(std::uint32_t length, std::uint32_t numberBytes);

    // Counts a stored line once more (a hit with the same line).
    void repeat(LineRef line)
    {
        // Equal lines come out together whatever their places: one entry serves.
        ++line->count;
        ++m_hits;
    }

    // Makes the lines ready to be taken in list order: finds the ascending
    // runs they came in (a file's lines mostly are one), and sorts them
    // outright when there are many. Nothing is appended after.
    void sort();

    // A line as forEachInOrder() hands it: with its LF, and its text field
    // alone (no TAB, no LF).
    class Line
    {
    public:
        QByteArrayView line() const { return QByteArrayView(m_entry->line, m_entry->length); }
        QByteArrayView text() const
        {
            return QByteArrayView(m_entry->line + m_entry->numberBytes + 1,
                                  qsizetype(m_entry->length) - m_entry->numberBytes - 2);
        }

    private:
        friend class ResultLines;
        explicit Line(const Entry *entry) : m_entry(entry) {}
        const Entry *m_entry;
    };

    // Calls f(line) for every hit of the sorted parts in list order (so as
    // many times as a line stands for hits); equal lines in the order of the
    // parts. The parts' runs are merged here, as the lines are written.
    template <typename F>
    static void forEachInOrder(const std::vector<const ResultLines *> &parts, F &&f)
    {
        std::vector<std::pair<const Entry *, const Entry *>> runs;
        for (const ResultLines *part : parts)
            runs.insert(runs.end(), part->m_runs.begin(), part->m_runs.end());
        mergeRuns(
            runs, [](const Entry &a, const Entry &b) { return before(a, b); },
            [&](const Entry *b, const Entry *e) {
                for (; b < e; ++b)
                    for (qsizetype n = b->count; n > 0; --n)
                        f(Line(b));
            });
    }

private:
    // A line: where it is, and what the order and the output need of it,
    // so that neither goes back to the line but to compare equal keys.
    struct Entry {
        std::uint64_t key;  // ListOrder::utf8NumberKey
        char *line;
        std::uint32_t length;       // with the LF
        std::uint32_t numberBytes;  // the number field's
        qsizetype count;            // the hits it stands for
    };
    static bool before(const Entry &a, const Entry &b)
    {
        if (a.line == b.line)
            return false;
        if (a.key != b.key && a.key != ListOrder::NoKey && b.key != ListOrder::NoKey)
            return a.key < b.key;
        return ListOrder::compareUtf8(QByteArrayView(a.line, a.length - 1), QByteArrayView(b.line, b.length - 1)) < 0;
    }

    // Blocks of lines, each twice the size of the one before, their pages
    // made ahead in steps (one system call, not a page fault a page).
    std::vector<PageBuffer> m_lineBlocks;
    char *m_at = nullptr;
    char *m_end = nullptr;
    char *m_populated = nullptr;  // pages made up to here
    // The lines' entries in the order stored, in blocks of their own that
    // never move (repeat() counts through them).
    struct EntryBlock {
        PageBuffer pages;
        std::size_t used = 0;  // the bytes taken
    };
    std::vector<EntryBlock> m_entryBlocks;
    Entry *m_entryAt = nullptr;
    Entry *m_entryEnd = nullptr;
    // Made by sort(): the runs of entries in list order, to be merged; the
    // entries sorted outright, when they are.
    std::vector<std::pair<const Entry *, const Entry *>> m_runs;
    PageBuffer m_sorted;
    qsizetype m_size = 0;
    qsizetype m_hits = 0;
};

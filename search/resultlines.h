#pragma once

// pellarin-find's hits as result lines in UTF-8 ("number field TAB text
// field LF"), kept in large blocks that never move, with a fixed-width sort
// key per hit. sort() puts them into the window's list order (the order
// SearchIndex gives): ascending by number field, then text field, both
// case-insensitive (Qt's case folding), ties by exact order of the joined
// line, then in the order they were appended.
//
// The lines hold only characters of the Basic Multilingual Plane, as code
// page 932 decodes to no others: UTF-8 byte order is then UTF-16 unit order,
// and a fold is one character's.

#include <QByteArrayView>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

class ResultLines
{
public:
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // Line i with its LF, and its text field alone (no TAB, no LF).
    QByteArrayView line(qsizetype i) const
    {
        const Entry &e = m_entries[size_t(i)];
        return QByteArrayView(e.line, e.length);
    }
    QByteArrayView text(qsizetype i) const
    {
        const Entry &e = m_entries[size_t(i)];
        return QByteArrayView(e.line + e.numberBytes + 1, e.length - e.numberBytes - 2);
    }

    // Appends the hit whose joined line is number + section + rest (number:
    // the 8-character number field).
    void append(QStringView number, QStringView section, QStringView rest);

    // Room for a line of at most `bytes` bytes, to be written there and then
    // taken with commit(), or left.
    char *room(size_t bytes);
    // Takes the line just written in room(): `length` bytes with its LF,
    // its number field the first `numberBytes`.
    void commit(std::uint32_t length, std::uint32_t numberBytes);

    // Appends the lines of other after these, in their order.
    void take(ResultLines &&other);

    void sort();

private:
    struct Entry {
        std::uint64_t key;  // the folded number field's 8 bytes, first highest (plain numbers only)
        const char *line;
        std::uint32_t length;
        std::uint32_t numberBytes;
    };
    static bool less(const Entry &a, const Entry &b);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::unique_ptr<char[]>> m_bigLines;
    char *m_at = nullptr;
    char *m_end = nullptr;
    char *m_room = nullptr;
    std::vector<Entry> m_entries;
    // Every number field is 8 ASCII characters, so the keys decide the
    // number order on their own.
    bool m_plainNumbers = true;
};

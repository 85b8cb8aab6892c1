#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

// The in-memory record table: every record of every loaded data file, in load
// order, numbered from 1. Each record is its joined line (number field,
// section text, own text). The table keeps the lines in one shared character
// pool and, per record, the number of its line; records can share a line, so
// a file listed many times costs 4 bytes a record after its first listing.
//
// DataNums(i) is the first 8 characters of the joined line and DataTexts(i)
// the rest; a joined line of 9 characters or fewer still counts in DataCount,
// but both of its entries read as empty (such a record can never be found).
// Counts are 64-bit: the table has no record limit but 2^32 lines.
class RecordTable
{
public:
    qsizetype DataCount() const { return qsizetype(m_recordLine.size()); }
    QStringView DataNums(qsizetype i) const;
    QStringView DataTexts(qsizetype i) const;
    // The whole joined line of record i, as the loader stored it.
    QStringView joinedLine(qsizetype i) const;

    // The joined lines, numbered from 0 in the order they came, and the line
    // of each record.
    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()) - 1; }
    QStringView line(std::uint32_t id) const
    {
        const qsizetype b = m_lineStarts[id];
        return QStringView(m_pool).sliced(b, m_lineStarts[size_t(id) + 1] - b);
    }
    std::uint32_t lineOf(qsizetype i) const { return m_recordLine[size_t(i - 1)]; }

    void clear();
    // Appends one record whose joined line is number + section + rest.
    void appendJoined(QStringView number, QStringView section, QStringView rest);
    void appendJoinedLine(QStringView line) { appendJoined(line, {}, {}); }
    // Appends records first..first + count - 1 once more, sharing their lines.
    void appendRepeated(qsizetype first, qsizetype count);
    void reserve(qsizetype records, qsizetype characters);
    // Gives back room reserved and not used.
    void squeeze();

    // For tests and tools: a table holding the given joined lines in order.
    static RecordTable fromJoinedLines(const QStringList &lines);

    // Characters held in the pool, and all heap bytes held (memory figures).
    qsizetype poolSize() const { return m_pool.size(); }
    qsizetype memoryBytes() const;

private:
    QString m_pool;
    // Where each distinct line begins; the last entry is the pool's end.
    std::vector<qsizetype> m_lineStarts{0};
    std::vector<std::uint32_t> m_recordLine;
};

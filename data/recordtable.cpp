/*
 * Records are indices into joined lines held back to back in one QString pool. m_lineStarts holds
 * each line's start plus a final pool-end entry, and m_recordLine maps record i to a line id at
 * index i - 1. appendJoined adds a line and its record, while appendRepeated adds records only.
 * Returned views point into the pool, so a later append or clear can invalidate them.
 */
#include "recordtable.h"

#include "dataformat.h"

#include <cstring>

using DataFormat::NumberLength;
using DataFormat::ShortestSplit;

QStringView RecordTable::joinedLine(qsizetype i) const
{
    // Out-of-range numbers, 0 included, give an empty view, so DataNums and DataTexts are empty
    // too.
    if (i < 1 || i > DataCount())
        return {};
    return line(m_recordLine[size_t(i - 1)]);
}

QStringView RecordTable::DataNums(qsizetype i) const
{
    const QStringView line = joinedLine(i);
    // A 9-character line gives empty fields; a 10-character line gives 8 characters here and 2 in
    // DataTexts.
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
}

void RecordTable::appendJoined(QStringView number, QStringView section, QStringView rest)
{
    const qsizetype at = m_pool.size();
    m_pool.resize(at + number.size() + section.size() + rest.size());
    QChar *out = m_pool.data() + at;
    for (QStringView part : {number, section, rest}) {
        if (!part.isEmpty())
            std::memcpy(static_cast<void *>(out), part.data(), size_t(part.size()) * sizeof(QChar));
        out += part.size();
    }
    // The new line's id is the line count before its end entry is pushed.
    m_recordLine.push_back(std::uint32_t(lineCount()));
    m_lineStarts.push_back(m_pool.size());
}

void RecordTable::appendRepeated(qsizetype first, qsizetype count)
{
    // Reserving first keeps push_back from reallocating while it reads an element of the same
    // vector.
    const size_t from = size_t(first - 1);
    m_recordLine.reserve(m_recordLine.size() + size_t(count));
    for (size_t i = 0; i < size_t(count); ++i)
        m_recordLine.push_back(m_recordLine[from + i]);
}

void RecordTable::reserve(qsizetype records, qsizetype characters)
{
    m_recordLine.reserve(size_t(records));
    m_pool.reserve(characters);
}

void RecordTable::squeeze()
{
    m_lineStarts.shrink_to_fit();
    m_recordLine.shrink_to_fit();
    m_pool.squeeze();
}

qsizetype RecordTable::memoryBytes() const
{
    return m_pool.capacity() * qsizetype(sizeof(QChar)) + qsizetype(m_lineStarts.capacity() * sizeof(qsizetype))
        + qsizetype(m_recordLine.capacity() * sizeof(std::uint32_t));
}

RecordTable RecordTable::fromJoinedLines(const QStringList &lines)
{
    RecordTable t;
    for (const QString &l : lines)
        t.appendJoinedLine(l);
    return t;
}

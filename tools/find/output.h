#pragma once

// pellarin-find's standard output, written in large pieces with writev (a
// gather write): text made here goes through one buffer; result lines
// already in memory are written from where they are, without a copy. A
// failed write is an error: nothing more is written, and finish() says so.
//
// Marks (--color) are SGR sequences around the matched text, as grep's.

#include "options.h"

#include "data/recordtable.h"

#include <QByteArrayView>
#include <QStringView>

#include <cstddef>
#include <utility>
#include <vector>

#include <sys/uio.h>

// Ranges [start, end) of a text to mark.
using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;

class Output
{
public:
    // A record of the table as a result line, with marks on the ranges of
    // its number field and of its text field.
    void record(const RecordTable &table, qsizetype i, const Ranges &numberMarks = {}, const Ranges &textMarks = {});
    // A result line already in UTF-8, left as it is until the next flush();
    // with marks on every place of `key` in its text (a byte match in UTF-8
    // is a character match).
    void line(QByteArrayView line, QByteArrayView text, QByteArrayView key = {})
    {
        if (key.isEmpty())
            piece(line.data(), std::size_t(line.size()));
        else
            markedLine(line, text, key);
    }
    // Writes out all; false, with errno set, when standard output failed
    // (then nothing more is written).
    bool flush();
    // Writes out all; false, after saying why on standard error, when
    // standard output failed.
    bool finish();

private:
    static constexpr std::size_t BufferSize = std::size_t(1) << 16;
    static constexpr std::size_t MostPieces = 4096;

    // A piece of bytes kept elsewhere; lines kept one after the other (a
    // file's hits in order) go out as one piece.
    void piece(const char *data, std::size_t size)
    {
        takeBuffered();
        if (!m_pieces.empty()
            && static_cast<const char *>(m_pieces.back().iov_base) + m_pieces.back().iov_len == data) {
            m_pieces.back().iov_len += size;
            return;
        }
        if (m_pieces.size() >= MostPieces)
            flush();
        m_pieces.push_back(iovec{const_cast<char *>(data), size});
    }
    // The bytes put into the buffer since the last piece become a piece.
    void takeBuffered()
    {
        if (m_size == m_start)
            return;
        if (m_pieces.size() >= MostPieces) {
            flush();
            return;
        }
        m_pieces.push_back(iovec{m_buffer.data() + m_start, m_size - m_start});
        m_start = m_size;
    }
    void markedLine(QByteArrayView line, QByteArrayView text, QByteArrayView key);
    void append(QStringView s, const Ranges &marks);
    void put(char c);
    void put(const char *s);
    void put(QByteArrayView s);
    void makeRoom(std::size_t n);
    void putUtf8(QStringView s);

    std::vector<char> m_buffer = std::vector<char>(BufferSize);
    std::size_t m_size = 0;
    std::size_t m_start = 0;  // where the bytes not yet in a piece begin
    std::vector<iovec> m_pieces;
    int m_error = 0;
};

// Whether to mark matches: --color's choice, and for auto, whether standard
// output is a terminal that shows colour (not TERM=dumb) and NO_COLOR is unset.
bool useColor(Color choice);

/*
 * Writes result lines to standard output through writev, gathering pieces that point either into
 * one internal buffer or into the callers' own memory. Text made here (record fields, SGR marks,
 * re-encoded UTF-8) is put into the buffer, and takeBuffered() turns it into a piece before a
 * caller's piece is added, so output keeps its order. makeRoom() flushes when the buffer is full,
 * so the buffer never moves while pieces point into it. The first write error is kept in m_error;
 * every later flush writes nothing and reports it again.
 */
#include "output.h"

#include "input.h"
#include "utf8.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

const char MarkOn[] = "\x1b[01;31m";
const char MarkOff[] = "\x1b[m";

}  // namespace

void Output::record(const RecordTable &table, qsizetype i, const Ranges &numberMarks, const Ranges &textMarks)
{
    append(table.DataNums(i), numberMarks);
    put('\t');
    append(table.DataTexts(i), textMarks);
    put('\n');
}

// Writes the line up to where text begins (text must lie inside line), then each non-overlapping
// place of key in text between marks. The search goes on after each match, so key must be
// non-empty or the loop never ends. With text "abcab" and key "ab": matches at 0 and 3, then an
// empty tail, and the LF is written anew since text has none.
void Output::markedLine(QByteArrayView line, QByteArrayView text, QByteArrayView key)
{
    put(line.first(text.data() - line.data()));
    qsizetype at = 0;
    for (qsizetype m = text.indexOf(key); m >= 0; m = text.indexOf(key, at)) {
        put(text.sliced(at, m - at));
        put(MarkOn);
        put(key);
        put(MarkOff);
        at = m + key.size();
    }
    put(text.sliced(at));
    put('\n');
}

bool Output::flush()
{
    if (m_size > m_start)
        m_pieces.push_back(iovec{m_buffer.data() + m_start, m_size - m_start});
    iovec *v = m_pieces.data();
    size_t n = m_pieces.size();
    // Each call sends at most IOV_MAX pieces. EINTR retries the same pieces, and any other error
    // stops the loop with the pieces dropped.
    while (n > 0 && m_error == 0) {
        const ssize_t written = ::writev(STDOUT_FILENO, v, int(std::min<size_t>(n, IOV_MAX)));
        if (written < 0) {
            if (errno != EINTR)
                m_error = errno;
            continue;
        }
        // Past the pieces written whole, into the one written in part.
        for (size_t left = size_t(written); left > 0;) {
            const size_t step = std::min(left, v->iov_len);
            v->iov_base = static_cast<char *>(v->iov_base) + step;
            v->iov_len -= step;
            left -= step;
            if (v->iov_len == 0) {
                ++v;
                --n;
            }
        }
        // Zero-length pieces left after a partial write are stepped over, so that v never points
        // at an empty piece.
        while (n > 0 && v->iov_len == 0) {
            ++v;
            --n;
        }
    }
    m_pieces.clear();
    m_size = m_start = 0;
    // errno is 0 on success, so callers read it only after a false return.
    errno = m_error;
    return m_error == 0;
}

bool Output::finish()
{
    if (flush())
        return true;
    std::fprintf(stderr, "pellarin-find: write error: %s\n", systemError(errno).toLocal8Bit().constData());
    return false;
}

void Output::append(QStringView s, const Ranges &marks)
{
    qsizetype at = 0;
    // The marks must be ascending, non-overlapping and within s, since each one is sliced from
    // where the last one ended.
    for (const auto &[b, e] : marks) {
        putUtf8(s.sliced(at, b - at));
        put(MarkOn);
        putUtf8(s.sliced(b, e - b));
        put(MarkOff);
        at = e;
    }
    putUtf8(s.sliced(at));
}

void Output::put(char c)
{
    makeRoom(1);
    m_buffer[m_size++] = c;
}

void Output::put(const char *s)
{
    put(QByteArrayView(s, qsizetype(std::strlen(s))));
}

void Output::put(QByteArrayView s)
{
    const size_t n = size_t(s.size());
    makeRoom(n);
    if (n)
        std::memcpy(m_buffer.data() + m_size, s.data(), n);
    m_size += n;
}

// Room for n more bytes in the buffer: the pieces so far written out first
// when it is full. Only an empty buffer grows (pieces point into it).
void Output::makeRoom(size_t n)
{
    if (m_size + n <= m_buffer.size())
        return;
    flush();
    // flush() has emptied the buffer, so growing it here cannot leave any piece pointing at freed
    // memory.
    if (n > m_buffer.size())
        m_buffer.resize(n);
}

void Output::putUtf8(QStringView s)
{
    // A surrogate pair is two units but four bytes, so three bytes for each unit always suffice.
    makeRoom(size_t(s.size()) * 3);  // at most 3 bytes a unit
    char *o = ::putUtf8(m_buffer.data() + m_size, s);
    m_size = size_t(o - m_buffer.data());
}

bool useColor(Color choice)
{
    if (choice != Color::Auto)
        return choice == Color::Always;
    const char *noColor = std::getenv("NO_COLOR");
    const char *term = std::getenv("TERM");
    // An empty NO_COLOR counts as unset. Without a terminal on standard output there is no colour,
    // whatever TERM says.
    return isatty(STDOUT_FILENO) && !(noColor && *noColor) && !(term && std::strcmp(term, "dumb") == 0);
}

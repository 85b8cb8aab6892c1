#include "resultlines.h"

#include <QChar>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

// Lines are kept in blocks of this size (a longer line gets a block of its own).
constexpr size_t BlockSize = size_t(1) << 22;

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

// UTF-16 to UTF-8 at o; a lone surrogate becomes U+FFFD, as QString::toUtf8
// has it. Returns the end.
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

}  // namespace

char *ResultLines::room(size_t bytes)
{
    if (size_t(m_end - m_at) < bytes) {
        const size_t size = std::max(BlockSize, bytes);
        m_blocks.emplace_back(new char[size]);
        m_at = m_blocks.back().get();
        m_end = m_at + size;
    }
    return m_at;
}

void ResultLines::commit(std::uint32_t length, std::uint32_t numberBytes)
{
    Entry e{0, m_at, length, numberBytes};
    if (numberBytes == 8) {
        std::uint64_t k = 0;
        for (int i = 0; i < 8; ++i) {
            const unsigned char c = static_cast<unsigned char>(m_at[i]);
            if (c >= 0x80) {
                m_plainNumbers = false;
                break;
            }
            k = k << 8 | ((c >= 'A' && c <= 'Z') ? c + 32 : c);
        }
        e.key = k;
    } else {
        m_plainNumbers = false;
    }
    m_entries.push_back(e);
    m_at += length;
}

void ResultLines::append(QStringView number, QStringView section, QStringView rest)
{
    char *const start = room(size_t(number.size() + section.size() + rest.size()) * 3 + 2);
    char *o = putUtf8(start, number);
    const auto numberBytes = std::uint32_t(o - start);
    *o++ = '\t';
    o = putUtf8(o, section);
    o = putUtf8(o, rest);
    *o++ = '\n';
    commit(std::uint32_t(o - start), numberBytes);
}

void ResultLines::take(ResultLines &&other)
{
    for (auto &b : other.m_blocks)
        m_blocks.push_back(std::move(b));
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
    m_plainNumbers = m_plainNumbers && other.m_plainNumbers;
    other = ResultLines();
    // A new block for what follows, so no line is written over a taken one.
    m_at = m_end = nullptr;
}

// a before b in list order, on their lines alone (keys aside).
bool ResultLines::less(const Entry &a, const Entry &b)
{
    // The lines without LF; the first place they differ. Their number fields
    // are 8 characters each, so up to there both are split alike.
    const auto *pa = reinterpret_cast<const unsigned char *>(a.line);
    const auto *pb = reinterpret_cast<const unsigned char *>(b.line);
    const size_t na = a.length - 1, nb = b.length - 1;
    const size_t n = std::min(na, nb);
    size_t i = 0;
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
    // Equal but for case there: Qt's comparisons in full.
    const QString la = QString::fromUtf8(a.line, qsizetype(na));
    const QString lb = QString::fromUtf8(b.line, qsizetype(nb));
    // Number field, TAB, text field: the TAB is the ninth character.
    constexpr qsizetype Tab = 8;
    if (const int c = QStringView(la).first(Tab).compare(QStringView(lb).first(Tab), Qt::CaseInsensitive))
        return c < 0;
    if (const int c = QStringView(la).sliced(Tab + 1).compare(QStringView(lb).sliced(Tab + 1), Qt::CaseInsensitive))
        return c < 0;
    return la < lb;
}

void ResultLines::sort()
{
    const bool keys = m_plainNumbers;
    const auto lessThan = [keys](const Entry &a, const Entry &b) {
        if (keys && a.key != b.key)
            return a.key < b.key;
        return less(a, b);
    };
    // Data files list their records mostly in order: merge the ascending
    // runs pairwise, few passes for such input. Merging is stable, so equal
    // lines keep the order they came in.
    std::vector<Entry> buffer(m_entries.size());
    std::vector<size_t> bounds{0};
    for (size_t i = 1; i < m_entries.size(); ++i)
        if (lessThan(m_entries[i], m_entries[i - 1]))
            bounds.push_back(i);
    bounds.push_back(m_entries.size());
    std::vector<size_t> merged;
    while (bounds.size() > 2) {
        merged.assign(1, 0);
        for (size_t r = 0; r + 1 < bounds.size(); r += 2) {
            const size_t b = bounds[r], m = bounds[r + 1];
            const size_t e = r + 2 < bounds.size() ? bounds[r + 2] : m;
            std::merge(m_entries.begin() + b, m_entries.begin() + m, m_entries.begin() + m, m_entries.begin() + e,
                       buffer.begin() + b, lessThan);
            merged.push_back(e);
        }
        m_entries.swap(buffer);
        bounds.swap(merged);
    }
}

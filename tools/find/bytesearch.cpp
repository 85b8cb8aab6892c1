#include "bytesearch.h"

#include "cp932utf8.h"
#include "linecache.h"

#include "data/dataformat.h"
#include "search/substring.h"

#include <QStringView>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// Takes one decoded body line as the loader does (trimmed; blank, comment
// and too-short lines are no records) and appends its result line to hits
// when its text holds the key; returns that line, or nullptr.
ResultLines::LineRef recordMatches(QStringView line, QStringView section, const QString &key, ResultLines &hits)
{
    const QStringView trimmed = trimBlanks(line);
    if (trimmed.size() < DataFormat::NumberLength || trimmed.front() == DataFormat::CommentMarker)
        return nullptr;
    const QStringView number = trimmed.first(DataFormat::NumberLength);
    const QStringView rest = trimmed.sliced(DataFormat::NumberLength);
    // A joined line of 9 characters or fewer has no text to find.
    if (number.size() + section.size() + rest.size() <= DataFormat::ShortestSplit)
        return nullptr;
    // The text is section + rest; the section alone holds no match and ends
    // with no start of the key (checked before), so a match lies in rest.
    return rest.contains(key) ? hits.append(number, section, rest) : nullptr;
}

// The whole file through the loader, every record checked.
FileOutcome decodeWhole(QByteArrayView bytes, const QString &key, ResultLines &hits)
{
    RecordTable all;
    const FileOutcome outcome = ReadDataBytes(bytes, all);
    for (qsizetype i = 1; i <= all.DataCount(); ++i) {
        const QStringView text = all.DataTexts(i);
        if (!text.isEmpty() && text.contains(key))
            hits.append(all.DataNums(i), {}, text);
    }
    return outcome;
}

// Whether a hit could lie across the section text and a record's own text:
// the section holds the key or ends with the start of it.
bool sectionMayHoldMatch(const QString &section, const QString &key)
{
    if (section.contains(key))
        return true;
    for (qsizetype length = 1; length < key.size(); ++length)
        if (section.endsWith(QStringView(key).first(length)))
            return true;
    return false;
}

// A file's line ends, as the loader reads them: at CR (an LF right after it
// belongs to it) when the file holds a CR, else at LF.
struct LineEnds {
    char end;
    char follower;

    // Where the line after the one ending at `at` (a line end, or the end) begins.
    qsizetype next(QByteArrayView bytes, qsizetype at) const
    {
        qsizetype from = at + 1;
        if (from < bytes.size() && bytes[from] == follower)
            ++from;
        return from;
    }
    // Where the line holding `from` ends.
    qsizetype lineEnd(QByteArrayView bytes, qsizetype from) const
    {
        const void *e = std::memchr(bytes.data() + from, end, size_t(bytes.size() - from));
        return e ? static_cast<const char *>(e) - bytes.data() : bytes.size();
    }
    // Where the line holding `at` begins, the body starting at `body`.
    qsizetype lineBegin(QByteArrayView bytes, qsizetype body, qsizetype at) const
    {
        const void *e = memrchr(bytes.data() + body, end, size_t(at - body));
        return e ? next(bytes, static_cast<const char *>(e) - bytes.data()) : body;
    }
};

// The section line, [begin, end): the first line after the header whose
// first non-blank byte is the marker (a line's first byte is never a trail
// byte, nor is a blank); nothing when the file has none.
std::optional<std::pair<qsizetype, qsizetype>> findSectionLine(QByteArrayView bytes, const LineEnds &ends)
{
    for (qsizetype begin = ends.next(bytes, DataFormat::HeaderLength); begin < bytes.size();) {
        const qsizetype end = ends.lineEnd(bytes, begin);
        qsizetype b = begin;
        while (b < end && bytes[b] == char(DataFormat::Blank))
            ++b;
        if (b < end && bytes[b] == char(DataFormat::SectionMarker))
            return std::pair(begin, end);
        begin = ends.next(bytes, end);
    }
    return std::nullopt;
}

enum class Field { Written, TooShort, Malformed };

// Writes the number field (8 characters) of the line from p on, before e, at
// o in UTF-8, and steps both past it.
inline Field putNumberField(const std::uint8_t *&p, const std::uint8_t *e, char *&o)
{
    static_assert(DataFormat::NumberLength == 8);
    std::uint64_t ascii = 0x8080808080808080u;
    if (e - p >= 8)
        std::memcpy(&ascii, p, 8);
    if (!(ascii & 0x8080808080808080u)) {
        // Eight bytes below 0x80: eight characters, themselves.
        std::memcpy(o, p, 8);
        o += 8;
        p += 8;
        return Field::Written;
    }
    for (int n = 0; n < DataFormat::NumberLength; ++n) {
        if (p == e)
            return Field::TooShort;
        if (!Cp932Utf8::putCharacter(p, e, o))
            return Field::Malformed;
    }
    return Field::Written;
}

// Writes the result line of one body line [b, e) to hits, and sets `hit` to
// it, when it is a record whose own text holds the key; false when the bytes
// are not well formed, and the line is to be decoded by the loader's decoder.
//
// `match`, when given, is where the key's bytes, whole, were found in the
// line: when a character starts there, past the number field, the line holds
// the key without another look.
bool takeWellFormed(const std::uint8_t *b, const std::uint8_t *e, const QByteArray &section, qsizetype sectionLength,
                    const QByteArray &key, const std::uint8_t *match, ResultLines &hits, ResultLines::LineRef &hit)
{
    // Trimmed: a 0x20 byte is always a blank, never part of a character.
    while (b < e && *b == char(DataFormat::Blank))
        ++b;
    while (e > b && e[-1] == char(DataFormat::Blank))
        --e;
    if (b == e || *b == char(DataFormat::CommentMarker))
        return true;  // blank or comment
    char *const start = hits.beginLine(size_t(e - b) * 3 + size_t(section.size()) + 3);
    char *o = start;
    const std::uint8_t *p = b;
    switch (putNumberField(p, e, o)) {
    case Field::Written:
        break;
    case Field::TooShort:
        return true;
    case Field::Malformed:
        return false;
    }
    const auto numberBytes = std::uint32_t(o - start);
    *o++ = '\t';
    std::memcpy(o, section.constData(), size_t(section.size()));
    o += section.size();
    char *const rest = o;
    qsizetype restLength = 0;
    qsizetype *const count = sectionLength < 2 ? &restLength : nullptr;
    bool aligned = false;
    if (match && match >= p) {
        o = Cp932Utf8::decode(p, match, e, o, count);
        aligned = p == match;
    }
    if (o)
        o = Cp932Utf8::decode(p, e, e, o, count);
    if (!o)
        return false;
    // A joined line of 9 characters or fewer has no text to find.
    if (sectionLength < 2 && DataFormat::NumberLength + sectionLength + restLength <= DataFormat::ShortestSplit)
        return true;
    // The text is section + rest; a match lies in rest (see recordMatches).
    // UTF-8 is self-synchronizing: a byte match is a character match.
    if (!aligned && !findSubstring(rest, size_t(o - rest), key.constData(), size_t(key.size())))
        return true;
    *o++ = '\n';
    hit = hits.endLine(std::uint32_t(o - start), numberBytes);
    return true;
}

// The body of one file searched for the needle: each line that holds it is
// taken once, as it is found.
class BodySearch
{
public:
    BodySearch(QByteArrayView bytes, LineEnds ends, qsizetype body, const QString &section, const ByteKey &key,
               ResultLines &hits)
        : m_bytes(bytes), m_data(reinterpret_cast<const std::uint8_t *>(bytes.data())), m_ends(ends), m_body(body),
          m_section(section), m_sectionUtf8(section.toUtf8()), m_key(key), m_keyUtf8(key.key().toUtf8()), m_hits(hits),
          m_recent(recentOfThisThread()), m_seen(seenOfThisThread())
    {
        m_recent.clear();
    }

    void run()
    {
        const QByteArray &needle = m_key.needle();
        const qsizetype n = m_bytes.size();
        for (qsizetype at = m_body; at < n;) {
            const char *found
                = findSubstring(m_bytes.data() + at, size_t(n - at), needle.constData(), size_t(needle.size()));
            if (!found)
                break;
            const qsizetype matchAt = found - m_bytes.data();
            const qsizetype lineBegin = m_ends.lineBegin(m_bytes, m_body, matchAt);
            const qsizetype lineEnd = m_ends.lineEnd(m_bytes, matchAt);
            if (lineBegin < lineEnd)
                takeLine(lineBegin, lineEnd, matchAt);
            at = lineEnd + 1;
        }
    }

private:
    // Each thread's caches, kept from file to file for their room.
    static RecentLines &recentOfThisThread()
    {
        thread_local RecentLines lines;
        return lines;
    }
    static SeenLines &seenOfThisThread()
    {
        thread_local SeenLines lines;
        return lines;
    }

    // The line [begin, end) that holds the needle at matchAt: its result as
    // before when it was met already, else decoded and checked.
    void takeLine(qsizetype begin, qsizetype end, qsizetype matchAt)
    {
        const std::uint64_t h = lineHash(m_data + begin, size_t(end - begin));
        if (!m_repeats && m_recent.metAgain(h)) {
            // A line met again: from now on lines are looked up.
            m_repeats = true;
            m_seen.clear();
        }
        size_t slot = 0;
        ResultLines::LineRef hit = nullptr;
        if (m_repeats && m_seen.find(m_data, begin, end, h, slot, hit)) {
            if (hit)
                m_hits.repeat(hit);
            return;
        }
        const std::uint8_t *match = m_key.needleIsKey() ? m_data + matchAt : nullptr;
        if (!takeWellFormed(m_data + begin, m_data + end, m_sectionUtf8, m_section.size(), m_keyUtf8, match, m_hits,
                            hit))
            hit = recordMatches(decodeDataText(m_bytes.sliced(begin, end - begin)), m_section, m_key.key(), m_hits);
        if (m_repeats)
            m_seen.put(slot, std::uint64_t(begin), std::uint64_t(end - begin), hit);
    }

    QByteArrayView m_bytes;
    const std::uint8_t *m_data;
    LineEnds m_ends;
    qsizetype m_body;
    const QString &m_section;
    QByteArray m_sectionUtf8;
    const ByteKey &m_key;
    QByteArray m_keyUtf8;
    ResultLines &m_hits;
    RecentLines &m_recent;
    SeenLines &m_seen;
    bool m_repeats = false;  // a line was met again in this file
};

}  // namespace

ByteKey::ByteKey(const QString &key) : m_key(key)
{
    if (key.isEmpty() || key.front() == DataFormat::Blank || key.back() == DataFormat::Blank || key.contains(u'\r'))
        return;  // as the engine: such a key matches nothing
    if (!Cp932::Usable) {
        m_mode = Mode::Decode;  // no tables: the loader's decoder alone
        return;
    }
    const std::vector<Cp932Utf8::Sequences> s = Cp932Utf8::sequencesOf(key);
    // The longest run of characters that each have one sequence.
    qsizetype bestFrom = 0, bestLength = 0, from = 0;
    for (qsizetype i = 0; i <= key.size(); ++i) {
        const bool single = i < key.size() && s[size_t(i)].count == 1;
        if (i < key.size() && s[size_t(i)].count == 0) {
            m_mode = Mode::Decode;  // U+FFFD, or a character no sequence gives
            return;
        }
        if (single)
            continue;
        if (i - from > bestLength) {
            bestFrom = from;
            bestLength = i - from;
        }
        from = i + 1;
    }
    if (bestLength == 0) {
        m_mode = Mode::Decode;
        return;
    }
    for (qsizetype i = bestFrom; i < bestFrom + bestLength; ++i)
        m_needle.append(s[size_t(i)].bytes);
    m_needleIsKey = bestLength == key.size();
    m_mode = Mode::Bytes;
}

FileOutcome findInDataBytes(QByteArrayView bytes, const ByteKey &key, ResultLines &hits)
{
    // The header and the line ends, as the loader settles them.
    LineEnding ending;
    if (const auto early = checkDataHeader(bytes, ending))
        return *early;
    if (key.mode() == ByteKey::Mode::Decode)
        return decodeWhole(bytes, key.key(), hits);
    const LineEnds ends{ending.end, ending.follower};
    const auto sectionLine = findSectionLine(bytes, ends);
    if (!sectionLine)
        return FileOutcome::NoSectionLine;
    if (key.mode() == ByteKey::Mode::NoHits)
        return FileOutcome::Read;
    const auto [begin, end] = *sectionLine;
    // The section text: the line without its first character, a single byte.
    const QString section = decodeDataText(bytes.sliced(begin + 1, end - begin - 1));
    if (sectionMayHoldMatch(section, key.key()))
        return decodeWhole(bytes, key.key(), hits);
    BodySearch(bytes, ends, ends.next(bytes, end), section, key, hits).run();
    return FileOutcome::Read;
}

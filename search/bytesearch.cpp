#include "bytesearch.h"

#include "data/cp932.h"
#include "data/dataformat.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One character of the Basic Multilingual Plane (no surrogate) in UTF-8:
// the bytes in order from the lowest byte of the word, their count in the
// highest.
constexpr std::uint32_t utf8(char16_t c)
{
    if (c < 0x80)
        return 1u << 24 | c;
    if (c < 0x800)
        return 2u << 24 | std::uint32_t(0x80 | (c & 0x3f)) << 8 | std::uint32_t(0xc0 | c >> 6);
    return 3u << 24 | std::uint32_t(0x80 | (c & 0x3f)) << 16 | std::uint32_t(0x80 | (c >> 6 & 0x3f)) << 8
        | std::uint32_t(0xe0 | c >> 12);
}

constexpr bool isCharacter(char16_t c)
{
    return c != u'\xfffd' && (c < 0xd800 || c > 0xdfff);
}

// The loader's decoding table by byte pair (Cp932::Wide) in UTF-8, for the
// bytes from 0x80 up (those below are themselves): per such byte and the byte
// after it, the character there in UTF-8 (bytes from the lowest), in bits
// 24-26 its length, in bit 28 whether it takes both bytes; 0 where the bytes
// are no character (U+FFFD, or a lead byte that leaves the next byte alone).
// Lone: the same for the byte alone, as at the end of a line.
struct Utf8Tables {
    std::array<std::uint32_t, 0x8000> pairs{};
    std::array<std::uint32_t, 0x80> lone{};
};
constexpr Utf8Tables utf8Tables()
{
    Utf8Tables t;
    if constexpr (Cp932::Usable) {
        for (std::size_t i = 0; i < t.pairs.size(); ++i) {
            const std::uint32_t w = Cp932::Wide[i];
            t.pairs[i] = isCharacter(char16_t(w)) ? utf8(char16_t(w)) | (w >> 16) << 28 : 0;
        }
        for (std::size_t b = 0; b < t.lone.size(); ++b)
            t.lone[b] = Cp932::LeadRow[b + 0x80] ? 0 : t.pairs[b << 8];
    }
    return t;
}
constexpr Utf8Tables Utf8 = utf8Tables();

// Writes the UTF-8 of the character at p (a single byte, or a lead byte and
// its trail) at o, and steps both past it; false when the bytes there are no
// character. o needs room for 4 bytes.
inline bool putCharacter(const std::uint8_t *&p, const std::uint8_t *end, char *&o)
{
    const unsigned b = *p;
    if (b < 0x80) {
        *o++ = char(b);
        ++p;
        return true;
    }
    const std::uint32_t e = p + 1 < end ? Utf8.pairs[(b - 0x80) << 8 | p[1]] : Utf8.lone[b - 0x80];
    if (!e)
        return false;
    std::memcpy(o, &e, 4);
    o += e >> 24 & 7;
    p += 1 + (e >> 28);
    return true;
}

// The byte sequences that decode to a character: how many, and the first.
struct Sequences {
    int count = 0;
    QByteArray bytes;
};

// The sequences of each of `characters`, from one pass over the tables.
std::vector<Sequences> sequencesOf(QStringView characters)
{
    std::vector<Sequences> found(size_t(characters.size()));
    std::bitset<0x10000> wanted;
    for (const QChar c : characters)
        wanted.set(c.unicode());
    const auto add = [&](char16_t c, const char *seq, qsizetype length) {
        if (!wanted.test(c))
            return;
        for (qsizetype i = 0; i < characters.size(); ++i) {
            if (characters[i].unicode() != c)
                continue;
            if (found[size_t(i)].count++ == 0)
                found[size_t(i)].bytes = QByteArray(seq, length);
        }
    };
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        if (!Cp932::LeadRow[b] && isCharacter(Cp932::Single[b]))
            add(Cp932::Single[b], &byte, 1);
        if (const unsigned row = Cp932::LeadRow[b]) {
            for (int t = 0; t < 256; ++t) {
                const std::uint32_t e = Cp932::Pairs[(row - 1) * 256 + unsigned(t)];
                const char pair[2] = {byte, char(t)};
                if (e >> 16 && isCharacter(char16_t(e)))
                    add(char16_t(e), pair, 2);
            }
        }
    }
    return found;
}

// Writes the UTF-8 of well-formed code page 932 bytes from p on at o, as the
// loader's decoder and QString::toUtf8 would give them, character by
// character while p is before `stop` (the last may reach past it, up to
// `end`); steps p past them and returns where the UTF-8 ends, or nullptr
// at the first byte that is no character (the loader's decoder then decides
// what it becomes). o needs room for 3 bytes a byte and one more.
// `characters`, when given, counts the characters.
char *decodeUtf8(const std::uint8_t *&from, const std::uint8_t *stop, const std::uint8_t *end, char *o,
                 qsizetype *characters = nullptr)
{
    const std::uint8_t *p = from;  // in a register: the writes at o cannot touch it
    const std::uint8_t *const before = from;
    // While a byte follows, each character is one look-up; two characters
    // of two bytes each (the common case) at a time, while they last.
    const std::uint8_t *const paired = std::min(stop, end - 1);
    while (paired - p > 3 && (p[0] & p[2] & 0x80)) {
        const std::uint32_t e = Utf8.pairs[(p[0] - 0x80u) << 8 | p[1]];
        const std::uint32_t f = Utf8.pairs[(p[2] - 0x80u) << 8 | p[3]];
        if (!(e >> 28 & f >> 28))
            break;  // not two characters of two bytes (or no character)
        std::memcpy(o, &e, 4);
        o += e >> 24 & 7;
        std::memcpy(o, &f, 4);
        o += f >> 24 & 7;
        p += 4;
    }
    while (p < paired) {
        const unsigned b = *p;
        if (b < 0x80) {
            *o++ = char(b);
            ++p;
            continue;
        }
        const std::uint32_t e = Utf8.pairs[(b - 0x80) << 8 | p[1]];
        if (!e)
            return nullptr;
        std::memcpy(o, &e, 4);
        o += e >> 24 & 7;
        p += 1 + (e >> 28);
    }
    if (p < stop && !putCharacter(p, end, o))
        return nullptr;  // the last byte, alone
    if (characters) {
        // Characters are counted only where a line is short enough to need it.
        for (const std::uint8_t *q = before; q < p; ++(*characters))
            q += q + 1 < end && Cp932::LeadRow[*q] ? 2 : 1;
    }
    from = p;
    return o;
}

// Takes one decoded body line as the loader does (trimmed; blank, comment
// and too-short lines are no records) and appends its result line to hits
// when its text holds the key; returns that line, or nullptr.
ResultLines::Taken recordMatches(QStringView line, QStringView section, const QString &key, ResultLines &hits)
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
    // with no start of the key (checked by the caller), so a match lies in rest.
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

// The first place of needle (m >= 1 bytes) in haystack[0, n), or nullptr.
// Sixteen starts at a time: candidates have the needle's first and last
// byte in place, only those are compared in full.
const char *findBytes(const char *haystack, size_t n, const char *needle, size_t m)
{
#if defined(__SSE2__)
    if (m <= n && n - m + 1 >= 16) {
        const __m128i first = _mm_set1_epi8(needle[0]);
        const __m128i last = _mm_set1_epi8(needle[m - 1]);
        // The starts i .. i + 15; the last block may overlap the one before
        // it, and its starts already looked at are masked out.
        const size_t starts = n - m + 1;
        for (size_t i = 0;; i += 16) {
            unsigned skip = 0;
            if (i + 16 > starts) {
                if (i >= starts)
                    return nullptr;
                skip = unsigned(i - (starts - 16));
                i = starts - 16;
            }
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(haystack + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(haystack + i + m - 1));
            unsigned mask
                = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            mask &= ~((1u << skip) - 1);
            while (mask) {
                const unsigned bit = unsigned(__builtin_ctz(mask));
                if (m <= 2 || std::memcmp(haystack + i + bit + 1, needle + 1, m - 2) == 0)
                    return haystack + i + bit;
                mask &= mask - 1;
            }
        }
    }
#endif
    // A short haystack start by start.
    for (size_t i = 0; i + m <= n; ++i)
        if (haystack[i] == needle[0] && std::memcmp(haystack + i + 1, needle + 1, m - 1) == 0)
            return haystack + i;
    return nullptr;
}

// A line's hash, of its length and three words: the first, the middle and
// the last (overlapping in a short line). Lines that share them meet in a
// probe and are told apart there.
std::uint64_t lineHash(const std::uint8_t *p, size_t n)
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

// The hashes of a file's latest hit lines, a few thousand: notices, at the
// cost of one look-up a line, that a file repeats its lines, and only then
// are lines looked up in SeenLines.
class RecentLines
{
public:
    // A new file: the marks of the files before no longer count.
    void clear() { ++m_file; }
    // Whether a line of hash h was met lately in this file; it is met now.
    bool metAgain(std::uint64_t h)
    {
        std::uint32_t &slot = m_slots[size_t(h) & (Size - 1)];
        // The file's number in the mark: a mark left by another file matches
        // only by chance, which costs look-ups, no more.
        const auto mark = std::uint32_t(h >> 32) ^ m_file * 0x9e3779b9u;
        const bool met = slot == mark;
        slot = mark;
        return met;
    }

private:
    static constexpr size_t Size = 4096;
    std::array<std::uint32_t, Size> m_slots{};
    std::uint32_t m_file = 0;
};

// The body lines of one file already taken, by their bytes: a line met again
// (a file that repeats its records) gives the same result as before without
// being decoded again, and shares its stored line. Lines are kept here from
// the first line a file is seen to repeat (RecentLines) on: a line stored
// before that may be stored once more, which only costs room.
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
    // Whether the line [b, e) of `file`, of hash h (lineHash), was met
    // before: then `hit` is the stored line it gave (nullptr: no hit), else
    // `slot` is where to put it.
    bool find(const std::uint8_t *file, qsizetype b, qsizetype e, std::uint64_t h, size_t &slot,
              ResultLines::Taken &hit)
    {
        if (2 * (m_lines.size() + 1) > m_slots.size())
            grow();
        m_hash = h;
        const std::uint32_t tag = tagOf(h);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            const std::uint64_t s = m_slots[i];
            if (s == 0) {
                slot = i;
                return false;
            }
            if (std::uint32_t(s >> 32) == tag) {
                const Line &l = m_lines[std::uint32_t(s)];
                if (l.length == std::uint64_t(e - b) && std::memcmp(file + l.start, file + b, size_t(e - b)) == 0) {
                    hit = l.hit;
                    return true;
                }
            }
        }
    }
    // Puts the line last looked for with find() into `slot`.
    void put(size_t slot, std::uint64_t start, std::uint64_t length, ResultLines::Taken hit)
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
        ResultLines::Taken hit;
    };
    static std::uint32_t tagOf(std::uint64_t h) { return std::uint32_t(h >> 32) | 1; }
    void grow()
    {
        m_slots.assign(std::max<size_t>(1024, m_slots.size() * 2), 0);
        m_touched.clear();
        const size_t mask = m_slots.size() - 1;
        for (size_t n = 0; n < m_lines.size(); ++n) {
            size_t i = size_t(m_lines[n].hash) & mask;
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
    qsizetype lineEnd(QByteArrayView bytes, qsizetype from) const
    {
        const void *e = std::memchr(bytes.data() + from, end, size_t(bytes.size() - from));
        return e ? static_cast<const char *>(e) - bytes.data() : bytes.size();
    }
};

// Writes the result line of one body line [b, e) to hits, and sets `hit` to
// it, when it is a record whose own text holds the key; false when the bytes
// are not well formed, and the line is to be decoded by the loader's decoder.
//
// `match`, when given, is where the key's bytes, whole, were found in the
// line: when a character starts there, past the number field, the line holds
// the key without another look.
bool takeWellFormed(const std::uint8_t *b, const std::uint8_t *e, const QByteArray &section, qsizetype sectionLength,
                    const QByteArray &key, const std::uint8_t *match, ResultLines &hits, ResultLines::Taken &hit)
{
    // Trimmed: a 0x20 byte is always a blank, never part of a character.
    while (b < e && *b == char(DataFormat::Blank))
        ++b;
    while (e > b && e[-1] == char(DataFormat::Blank))
        --e;
    if (b == e || *b == char(DataFormat::CommentMarker))
        return true;  // blank or comment
    // The number field: 8 characters.
    char *const start = hits.room(size_t(e - b) * 3 + size_t(section.size()) + 3);
    char *o = start;
    const std::uint8_t *p = b;
    std::uint64_t ascii = 0x8080808080808080u;
    static_assert(DataFormat::NumberLength == 8);
    if (e - b >= 8)
        std::memcpy(&ascii, b, 8);
    if (!(ascii & 0x8080808080808080u)) {
        // Eight bytes below 0x80: eight characters, themselves.
        std::memcpy(o, b, 8);
        o += 8;
        p += 8;
    } else {
        for (int n = 0; n < DataFormat::NumberLength; ++n) {
            if (p == e)
                return true;  // too short for a number field
            if (!putCharacter(p, e, o))
                return false;
        }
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
        o = decodeUtf8(p, match, e, o, count);
        aligned = p == match;
    }
    if (o)
        o = decodeUtf8(p, e, e, o, count);
    if (!o)
        return false;
    // A joined line of 9 characters or fewer has no text to find.
    if (sectionLength < 2 && DataFormat::NumberLength + sectionLength + restLength <= DataFormat::ShortestSplit)
        return true;
    // The text is section + rest; a match lies in rest (see recordMatches).
    // UTF-8 is self-synchronizing: a byte match is a character match.
    if (!aligned && !findBytes(rest, size_t(o - rest), key.constData(), size_t(key.size())))
        return true;
    *o++ = '\n';
    hit = hits.commit(std::uint32_t(o - start), numberBytes);
    return true;
}

}  // namespace

bool decodeWellFormedUtf8(QByteArrayView bytes, QByteArray &out)
{
    out.resize(bytes.size() * 3 + 1);
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.data());
    char *const o = out.data();
    char *const end = decodeUtf8(p, p + bytes.size(), p + bytes.size(), o);
    out.resize(end ? end - o : 0);
    return end != nullptr;
}

ByteKey::ByteKey(const QString &key) : m_key(key)
{
    if (key.isEmpty() || key.front() == DataFormat::Blank || key.back() == DataFormat::Blank || key.contains(u'\r'))
        return;  // as the engine: such a key matches nothing
    if (!Cp932::Usable) {
        m_mode = Mode::Decode;  // no tables: the loader's decoder alone
        return;
    }
    const std::vector<Sequences> s = sequencesOf(key);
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
    const LineEnds ends{ending.end, ending.follower};
    if (key.mode() == ByteKey::Mode::Decode)
        return decodeWhole(bytes, key.key(), hits);

    // The section line: the first whose first non-blank byte is the marker.
    // A line's first byte is never a trail byte, nor is a blank.
    const qsizetype n = bytes.size();
    qsizetype start = ends.next(bytes, DataFormat::HeaderLength);
    qsizetype end = -1;
    while (start < n) {
        end = ends.lineEnd(bytes, start);
        qsizetype b = start;
        while (b < end && bytes[b] == char(DataFormat::Blank))
            ++b;
        if (b < end && bytes[b] == char(DataFormat::SectionMarker))
            break;
        start = ends.next(bytes, end);
    }
    if (start >= n)
        return FileOutcome::NoSectionLine;
    if (key.mode() == ByteKey::Mode::NoHits)
        return FileOutcome::Read;
    // Without its first character, a single byte.
    const QString section = decodeDataText(bytes.sliced(start + 1, end - start - 1));
    const QString &k = key.key();
    if (section.contains(k))
        return decodeWhole(bytes, k, hits);
    for (qsizetype length = 1; length < k.size(); ++length)
        if (section.endsWith(QStringView(k).first(length)))
            return decodeWhole(bytes, k, hits);
    const QByteArray sectionUtf8 = section.toUtf8();
    const QByteArray keyUtf8 = k.toUtf8();

    // The lines of the body that hold the needle, each once, taken as they
    // are found.
    const qsizetype body = ends.next(bytes, end);
    const QByteArray &needle = key.needle();
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.data());
    thread_local RecentLines recent;
    thread_local SeenLines lines;
    recent.clear();
    bool repeats = false;  // a line was met again: from then on lines are looked up
    qsizetype at = body;
    while (at < n) {
        const char *found = findBytes(bytes.data() + at, size_t(n - at), needle.constData(), size_t(needle.size()));
        if (!found)
            break;
        const qsizetype p = found - bytes.data();
        qsizetype ls = body;
        if (const void *e = memrchr(bytes.data() + body, ends.end, size_t(p - body)))
            ls = ends.next(bytes, static_cast<const char *>(e) - bytes.data());
        const qsizetype le = ends.lineEnd(bytes, p);
        if (ls < le) {
            const std::uint64_t h = lineHash(data + ls, size_t(le - ls));
            if (!repeats && recent.metAgain(h)) {
                repeats = true;
                lines.clear();
            }
            size_t slot = 0;
            ResultLines::Taken seen = nullptr;
            if (repeats && lines.find(data, ls, le, h, slot, seen)) {
                if (seen)
                    hits.repeat(seen);
            } else {
                const std::uint8_t *match = key.needleIsKey() ? data + p : nullptr;
                ResultLines::Taken hit = nullptr;
                if (!takeWellFormed(data + ls, data + le, sectionUtf8, section.size(), keyUtf8, match, hits, hit))
                    hit = recordMatches(decodeDataText(bytes.sliced(ls, le - ls)), section, k, hits);
                if (repeats)
                    lines.put(slot, std::uint64_t(ls), std::uint64_t(le - ls), hit);
            }
        }
        at = le + 1;
    }
    return FileOutcome::Read;
}

#include "bytesearch.h"

#include "data/dataformat.h"

#include <QStringView>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Every byte sequence of code page 932 that decodes to a character, by
// character: how many there are and, when there is one, its bytes. Built
// by decoding every single byte and every lead-trail pair once, through the
// loader's own decoder.
struct Sequences {
    std::array<std::uint8_t, 0x10000> count{};
    std::array<std::array<char, 2>, 0x10000> bytes{};
    std::array<std::uint8_t, 0x10000> length{};
    // The other way: the character of each single byte and of each pair
    // (lead << 8 | trail); U+FFFD where the bytes are no character.
    std::array<char16_t, 0x100> single{};
    std::array<char16_t, 0x10000> pair{};

    void add(char16_t c, QByteArrayView seq)
    {
        if (seq.size() == 1)
            single[std::uint8_t(seq[0])] = c;
        else
            pair[std::uint8_t(seq[0]) << 8 | std::uint8_t(seq[1])] = c;
        if (c == u'\xfffd')
            return;
        if (count[c] < 255)
            ++count[c];
        length[c] = std::uint8_t(seq.size());
        bytes[c][0] = seq[0];
        bytes[c][1] = seq.size() > 1 ? seq[1] : 0;
    }
};

bool isLeadByte(int b)
{
    return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
}

const Sequences &sequences()
{
    static const std::unique_ptr<Sequences> table = [] {
        auto s = std::make_unique<Sequences>();
        s->single.fill(u'\xfffd');
        s->pair.fill(u'\xfffd');
        QByteArray singles;
        for (int b = 0; b < 0x100; ++b)
            if (!isLeadByte(b))
                singles += char(b);
        QByteArray pairs;
        for (int lead = 0x81; lead <= 0xfc; ++lead) {
            if (!isLeadByte(lead))
                continue;
            for (int trail = 0x40; trail <= 0xfc; ++trail) {
                if (trail == 0x7f)
                    continue;
                pairs += char(lead);
                pairs += char(trail);
            }
        }
        // All at once when the decoder gives one character per sequence,
        // which it does; one by one otherwise.
        for (const auto &[all, width] : {std::pair{singles, 1}, std::pair{pairs, 2}}) {
            const QString decoded = decodeDataText(all);
            const qsizetype n = all.size() / width;
            for (qsizetype i = 0; i < n; ++i) {
                const QByteArrayView seq = QByteArrayView(all).sliced(i * width, width);
                if (decoded.size() == n) {
                    s->add(decoded[i].unicode(), seq);
                } else {
                    const QString one = decodeDataText(seq);
                    s->add(one.size() == 1 ? one[0].unicode() : u'\xfffd', seq);
                }
            }
        }
        return s;
    }();
    return *table;
}

// Decodes well-formed bytes as the loader's decoder does, character by
// character from the table; false at the first byte that is no character
// (the loader's decoder then decides what it becomes).
bool decodeWellFormed(QByteArrayView bytes, QString &out)
{
    const Sequences &s = sequences();
    out.resize(bytes.size());
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype n = 0;
    const auto *b = reinterpret_cast<const std::uint8_t *>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        char16_t c;
        if (isLeadByte(b[i])) {
            if (i + 1 == size)
                return false;
            c = s.pair[b[i] << 8 | b[i + 1]];
            ++i;
        } else {
            c = s.single[b[i]];
        }
        if (c == u'\xfffd')
            return false;
        o[n++] = c;
    }
    out.truncate(n);
    return true;
}

QString decodeLine(QByteArrayView bytes)
{
    QString text;
    if (!decodeWellFormed(bytes, text))
        text = decodeDataText(bytes);
    return text;
}

// Takes one decoded body line as the loader does (trimmed; blank, comment
// and too-short lines are no records) and appends its joined line to hits
// when its text holds the key.
bool recordMatches(QStringView line, QStringView section, const QString &key, RecordTable &hits)
{
    const QStringView trimmed = trimBlanks(line);
    if (trimmed.size() < DataFormat::NumberLength || trimmed.front() == DataFormat::CommentMarker)
        return false;
    const QStringView number = trimmed.first(DataFormat::NumberLength);
    const QStringView rest = trimmed.sliced(DataFormat::NumberLength);
    // A joined line of 9 characters or fewer has no text to find.
    if (number.size() + section.size() + rest.size() <= 9)
        return false;
    // The text is section + rest; the section alone holds no match and ends
    // with no start of the key (checked by the caller), so a match lies in rest.
    if (!rest.contains(key))
        return false;
    hits.appendJoined(number, section, rest);
    return true;
}

// The whole file through the loader, every record checked.
FileOutcome decodeWhole(QByteArrayView bytes, const QString &key, bool noHits, RecordTable &hits)
{
    RecordTable all;
    const FileOutcome outcome = ReadDataBytes(bytes, all);
    if (noHits)
        return outcome;
    for (qsizetype i = 1; i <= all.DataCount(); ++i) {
        const QStringView text = all.DataTexts(i);
        if (!text.isEmpty() && text.contains(key))
            hits.appendJoinedLine(all.joinedLine(i));
    }
    return outcome;
}

// The first place of needle (m >= 1 bytes) in haystack[0, n), or nullptr.
// Sixteen starts at a time: candidates have the needle's first and last
// byte in place, only those are compared in full.
const char *findBytes(const char *haystack, size_t n, const char *needle, size_t m)
{
#if defined(__SSE2__)
    if (m <= n) {
        const __m128i first = _mm_set1_epi8(needle[0]);
        const __m128i last = _mm_set1_epi8(needle[m - 1]);
        size_t i = 0;
        for (; i + 16 + m - 1 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(haystack + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(haystack + i + m - 1));
            unsigned mask
                = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask) {
                const unsigned bit = unsigned(__builtin_ctz(mask));
                if (m <= 2 || std::memcmp(haystack + i + bit + 1, needle + 1, m - 2) == 0)
                    return haystack + i + bit;
                mask &= mask - 1;
            }
        }
        haystack += i;
        n -= i;
    }
#endif
    return static_cast<const char *>(memmem(haystack, n, needle, m));
}

// Where the line after the one ending at `end` (a CR, or the end) begins.
qsizetype nextLineStart(QByteArrayView bytes, qsizetype end)
{
    qsizetype from = end + 1;
    if (from < bytes.size() && bytes[from] == '\n')
        ++from;
    return from;
}

qsizetype lineEnd(QByteArrayView bytes, qsizetype from)
{
    const void *cr = std::memchr(bytes.data() + from, '\r', size_t(bytes.size() - from));
    return cr ? static_cast<const char *>(cr) - bytes.data() : bytes.size();
}

}  // namespace

ByteKey::ByteKey(const QString &key) : m_key(key)
{
    if (key.isEmpty() || key.front() == DataFormat::Blank || key.back() == DataFormat::Blank || key.contains(u'\r'))
        return;  // as the engine: such a key matches nothing
    const Sequences &s = sequences();
    // The longest run of characters that each have one sequence.
    qsizetype bestFrom = 0, bestLength = 0, from = 0;
    for (qsizetype i = 0; i <= key.size(); ++i) {
        const bool single = i < key.size() && s.count[key[i].unicode()] == 1;
        if (i < key.size() && s.count[key[i].unicode()] == 0) {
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
    for (qsizetype i = bestFrom; i < bestFrom + bestLength; ++i) {
        const char16_t c = key[i].unicode();
        m_needle.append(s.bytes[c].data(), s.length[c]);
    }
    m_mode = Mode::Bytes;
}

FileOutcome findInDataBytes(QByteArrayView bytes, const ByteKey &key, RecordTable &hits)
{
    // The header, as the loader settles it from the first bytes.
    const QByteArrayView header(DataFormat::Header);
    if (bytes.isEmpty())
        return FileOutcome::NoSectionLine;
    if (!bytes.startsWith(header) || (bytes.size() > header.size() && bytes[header.size()] != '\r'))
        return FileOutcome::WrongHeader;
    if (key.mode() == ByteKey::Mode::Decode)
        return decodeWhole(bytes, key.key(), false, hits);

    // The section line: the first whose first non-blank byte is the marker.
    // A line's first byte is never a trail byte, nor is a blank.
    const qsizetype n = bytes.size();
    qsizetype start = nextLineStart(bytes, header.size());
    qsizetype end = -1;
    while (start < n) {
        end = lineEnd(bytes, start);
        qsizetype b = start;
        while (b < end && bytes[b] == ' ')
            ++b;
        if (b < end && bytes[b] == char(DataFormat::SectionMarker))
            break;
        start = nextLineStart(bytes, end);
    }
    if (start >= n)
        return FileOutcome::NoSectionLine;
    if (key.mode() == ByteKey::Mode::NoHits)
        return FileOutcome::Read;
    // Without its first character, a single byte.
    const QString section = decodeLine(bytes.sliced(start + 1, end - start - 1));
    const QString &k = key.key();
    if (section.contains(k))
        return decodeWhole(bytes, k, false, hits);
    for (qsizetype length = 1; length < k.size(); ++length)
        if (section.endsWith(QStringView(k).first(length)))
            return decodeWhole(bytes, k, false, hits);

    // The lines of the body that hold the needle, each once.
    const qsizetype body = nextLineStart(bytes, end);
    const QByteArray &needle = key.needle();
    std::vector<std::pair<qsizetype, qsizetype>> lines;
    qsizetype at = body;
    while (at < n) {
        const char *found = findBytes(bytes.data() + at, size_t(n - at), needle.constData(), size_t(needle.size()));
        if (!found)
            break;
        const qsizetype p = found - bytes.data();
        qsizetype ls = body;
        if (const void *cr = memrchr(bytes.data() + body, '\r', size_t(p - body)))
            ls = nextLineStart(bytes, static_cast<const char *>(cr) - bytes.data());
        const qsizetype le = lineEnd(bytes, p);
        if (ls < le)
            lines.emplace_back(ls, le);
        at = le + 1;
    }
    if (lines.empty())
        return FileOutcome::Read;

    QString line;
    for (const auto &[b, e] : lines) {
        if (!decodeWellFormed(bytes.sliced(b, e - b), line))
            line = decodeDataText(bytes.sliced(b, e - b));
        recordMatches(line, section, k, hits);
    }
    return FileOutcome::Read;
}

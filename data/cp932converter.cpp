#include "cp932converter.h"
#include "dataformat.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

using DataFormat::CodePage;

// ICU's windows-31j table comes from IBM: it swaps three control codes
// (0x1A -> U+001C, 0x1C -> U+007F, 0x7F -> U+001A) and marks a malformed
// sequence with U+001A instead of U+FFFD. Code page 932 maps every byte below
// 0x80 to itself. What the converter does is probed once, so a converter
// without these quirks passes through untouched.
struct ConverterQuirks {
    std::array<char16_t, 0x80> restore{};  // converter's unit -> the byte's own code
    QByteArray swappedBytes;               // bytes below 0x80 that do not decode to themselves
    char16_t substitute = u'\xfffd';       // the converter's mark for a malformed sequence
    int substituteByte = -1;               // the byte that decodes to `substitute` as well, or -1
};

QString rawDecode(QByteArrayView bytes, bool *malformed)
{
    QStringDecoder decoder(CodePage);
    QString text = decoder(bytes);
    // A lead byte at the very end waits for its trail byte; an LF, which is
    // never a trail byte, makes the converter give it up as malformed.
    QString tail = decoder(QByteArrayView("\n", 1));
    tail.chop(1);
    text += tail;
    *malformed = decoder.hasError();
    return text;
}

const ConverterQuirks &quirks()
{
    static const ConverterQuirks q = [] {
        ConverterQuirks r;
        for (int b = 0; b < 0x80; ++b)
            r.restore[size_t(b)] = char16_t(b);
        bool malformed = false;
        for (int b = 0; b < 0x80; ++b) {
            const char byte = char(b);
            const QString u = rawDecode(QByteArrayView(&byte, 1), &malformed);
            if (u.size() == 1 && u[0].unicode() < 0x80 && u[0].unicode() != b) {
                r.restore[u[0].unicode()] = char16_t(b);
                r.swappedBytes += byte;
            }
        }
        // 0x80 is no character of code page 932.
        const QString bad = rawDecode(QByteArrayView("\x80", 1), &malformed);
        if (bad.size() == 1)
            r.substitute = bad[0].unicode();
        if (r.substitute < 0x80) {
            // Only bytes that can never be a trail byte may be split at.
            const int b = r.restore[r.substitute];
            if (b < 0x40 || b == 0x7f)
                r.substituteByte = b;
        }
        return r;
    }();
    return q;
}

bool containsByte(QByteArrayView bytes, char b)
{
    return !bytes.isEmpty() && std::memchr(bytes.data(), b, size_t(bytes.size())) != nullptr;
}

// Decodes code page 932 bytes on their own, with no state carried over:
// malformed sequences become U+FFFD, and every byte below 0x80 its own code.
QString decodeCp932(QByteArrayView bytes)
{
    const ConverterQuirks &q = quirks();
    bool malformed = false;
    QString text = rawDecode(bytes, &malformed);
    malformed = malformed && q.substitute != u'\xfffd';

    if (malformed && q.substituteByte >= 0 && containsByte(bytes, char(q.substituteByte))) {
        // The mark is ambiguous here: decode the stretches between those bytes
        // (never trail bytes, so nothing is cut in two) one by one.
        QString joined;
        joined.reserve(text.size());
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = bytes.indexOf(char(q.substituteByte), from);
            joined += decodeCp932(bytes.sliced(from, (at < 0 ? bytes.size() : at) - from));
            if (at < 0)
                return joined;
            joined += QChar(char16_t(q.substituteByte));
            from = at + 1;
        }
    }

    const bool swapped
        = std::any_of(q.swappedBytes.cbegin(), q.swappedBytes.cend(), [&](char b) { return containsByte(bytes, b); });
    if (!malformed && !swapped)
        return text;
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (malformed && u == q.substitute)
            c = QChar(u'\xfffd');
        else if (u < 0x80)
            c = QChar(q.restore[u]);
    }
    return text;
}

}  // namespace

QString decodeCp932ByConverter(QByteArrayView bytes)
{
    return decodeCp932(bytes);
}

namespace {

// Decodes short byte sequences as decodeCp932 does, one converter for every
// probe; bytes that a converter would split a malformed mark at are probed
// through decodeCp932 itself, which knows them.
class Prober
{
public:
    QString decode(QByteArrayView bytes)
    {
        return (m_quirks.substituteByte >= 0 && bytes.contains(char(m_quirks.substituteByte))) ? decodeCp932(bytes)
                                                                                               : probe(bytes);
    }

private:
    QString probe(QByteArrayView bytes)
    {
        m_decoder.resetState();
        QString text = m_decoder(bytes);
        QString tail = m_decoder(QByteArrayView("\n", 1));
        tail.chop(1);
        text += tail;
        const bool malformed = m_decoder.hasError() && m_quirks.substitute != u'\xfffd';
        for (QChar &c : text) {
            const char16_t u = c.unicode();
            if (malformed && u == m_quirks.substitute
                && !(m_quirks.substituteByte >= 0 && bytes.contains(char(m_quirks.substituteByte))))
                c = QChar(u'\xfffd');
            else if (u < 0x80)
                c = QChar(m_quirks.restore[u]);
        }
        return text;
    }

    QStringDecoder m_decoder{CodePage};
    const ConverterQuirks &m_quirks = quirks();
};

// Each byte alone into t.single, and the lead bytes' rows into t.leadRow; false
// when the converter does not decode byte by byte.
bool readSingles(Prober &prober, Cp932Tables &t, unsigned &rows)
{
    for (int b = 0; b < 0x100; ++b) {
        const char byte = char(b);
        const QString u = prober.decode(QByteArrayView(&byte, 1));
        if (u.size() != 1 || (b < 0x80 && u[0].unicode() != b))
            return false;
        t.single[size_t(b)] = u[0].unicode();
        // A byte that waits for another one is a lead byte: alone at the
        // end it decodes as malformed.
        if (b >= 0x80 && u[0] == u'\xfffd') {
            const char pair[2] = {byte, 'A'};
            if (prober.decode(QByteArrayView(pair, 2)).size() == 1)
                t.leadRow[size_t(b)] = std::uint8_t(++rows);
        }
    }
    return true;
}

// Each lead byte with each next byte into t.pairs; false when a next byte the
// pair leaves alone does not decode as on its own.
bool readPairs(Prober &prober, Cp932Tables &t, unsigned rows)
{
    t.pairs.assign(size_t(rows) * 256, 0);
    for (int b = 0x80; b < 0x100; ++b) {
        if (!t.leadRow[size_t(b)])
            continue;
        for (int trail = 0; trail < 0x100; ++trail) {
            const char pair[2] = {char(b), char(trail)};
            const QString u = prober.decode(QByteArrayView(pair, 2));
            std::uint32_t e;
            if (u.size() == 1) {
                e = std::uint32_t(u[0].unicode()) | 1u << 16;
            } else {
                // The trail is left alone: it must decode as on its own.
                const char alone = char(trail);
                if (u.size() < 2 || u[0] != u'\xfffd' || u.sliced(1) != prober.decode(QByteArrayView(&alone, 1)))
                    return false;
                e = 0xfffd;
            }
            t.pairs[size_t(t.leadRow[size_t(b)] - 1) * 256 + size_t(trail)] = e;
        }
    }
    return true;
}

}  // namespace

Cp932Tables readCp932Tables()
{
    Cp932Tables t;
    Prober prober;
    unsigned rows = 0;
    if (!readSingles(prober, t, rows) || !readPairs(prober, t, rows))
        return Cp932Tables();
    t.usable = true;
    return t;
}

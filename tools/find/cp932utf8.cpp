/*
 * Decodes whole code page 932 byte strings through the header's table decoder, and walks the code
 * page tables once to find which byte sequences decode to given characters. decodeWellFormed sizes
 * its output for the worst case and trims it to what decode wrote. sequencesOf marks the wanted
 * units in a bitset, so each table entry costs one test before any scan of the characters.
 */
#include "cp932utf8.h"

#include <bitset>

namespace Cp932Utf8 {

bool decodeWellFormed(QByteArrayView bytes, QByteArray &out)
{
    // decode asks for 3 bytes of room per input byte and one more, because it copies whole 4-byte
    // words and then advances by the character's real length.
    out.resize(bytes.size() * 3 + 1);
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.data());
    char *const o = out.data();
    char *const end = decode(p, p + bytes.size(), p + bytes.size(), o);
    // A null end means some byte was no character; out is then emptied, so a failed decode never
    // leaves partial text.
    out.resize(end ? end - o : 0);
    return end != nullptr;
}

std::vector<Sequences> sequencesOf(QStringView characters)
{
    // There is one entry per position in characters, so a unit given twice gets an equal entry at
    // each of its places.
    std::vector<Sequences> found(size_t(characters.size()));
    std::bitset<0x10000> wanted;
    for (const QChar c : characters)
        wanted.set(c.unicode());
    const auto add = [&](char16_t c, const char *sequence, qsizetype length) {
        if (!wanted.test(c))
            return;
        for (qsizetype i = 0; i < characters.size(); ++i) {
            if (characters[i].unicode() != c)
                continue;
            // Every sequence is counted, but only the first one met is kept. The order is single
            // bytes and pairs by ascending lead byte, then by ascending trail byte.
            if (found[size_t(i)].count++ == 0)
                found[size_t(i)].bytes = QByteArray(sequence, length);
        }
    };
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        // A lead byte is not taken as a single byte, because it begins a pair.
        if (!Cp932::LeadRow[b] && isCharacter(Cp932::Single[b]))
            add(Cp932::Single[b], &byte, 1);
        if (const unsigned row = Cp932::LeadRow[b]) {
            for (int t = 0; t < 256; ++t) {
                // row counts from 1, with 0 meaning no lead byte. Bits 16 and up of an entry are
                // set only when the pair takes both bytes, so a lead that leaves its trail alone
                // adds no two-byte sequence.
                const std::uint32_t e = Cp932::Pairs[(row - 1) * 256 + unsigned(t)];
                const char pair[2] = {byte, char(t)};
                if (e >> 16 && isCharacter(char16_t(e)))
                    add(char16_t(e), pair, 2);
            }
        }
    }
    return found;
}

}  // namespace Cp932Utf8

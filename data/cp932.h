#pragma once

// Code page 932 by table, decoded exactly as Qt's converter decodes it
// (data/cp932converter.h): the tables are read off the converter at build
// time, and the tests check the two against each other.

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>

namespace Cp932 {

// Usable: false when the converter did not decode piece by piece; then the
// tables are empty and all decoding goes through the converter.
// Single: per byte that is no lead byte, its character (U+FFFD: none).
// LeadRow: per byte, 0 when it is no lead byte, else its row in Pairs + 1.
// Pairs: per lead byte row and next byte, the character, and in bit 16
// whether the next byte belongs to it (else U+FFFD, and the next byte is
// decoded on its own).
#include "data/cp932tables.inc"

// Per byte from 0x80 up and the byte after it: the character there, and in
// bit 16 whether it takes both bytes (the tables above, one look-up).
inline constexpr auto ByBytePair = [] {
    std::array<std::uint32_t, 0x8000> t{};
    for (std::size_t b = 0x80; b < 0x100; ++b)
        for (std::size_t next = 0; next < 0x100; ++next)
            t[(b - 0x80) << 8 | next] = LeadRow[b] ? Pairs[(LeadRow[b] - 1) * 256 + next] : Single[b];
    return t;
}();

// Writes the characters of code page 932 bytes [s, s + n) to out (room for n
// units); returns how many. Only when Usable.
inline qsizetype decode(const unsigned char *s, qsizetype n, char16_t *out)
{
    char16_t *o = out;
    qsizetype i = 0;
    while (i < n) {
        // Two characters of two bytes each (most of a line's text) at a time.
        while (n - i >= 4 && (s[i] & s[i + 2] & 0x80)) {
            const std::uint32_t e = ByBytePair[(s[i] - 0x80u) << 8 | s[i + 1]];
            const std::uint32_t f = ByBytePair[(s[i + 2] - 0x80u) << 8 | s[i + 3]];
            if (!(e & f & 0x10000))
                break;
            o[0] = char16_t(e);
            o[1] = char16_t(f);
            o += 2;
            i += 4;
        }
        if (i == n)
            break;
        const unsigned b = s[i];
        if (b < 0x80) {
            *o++ = char16_t(b);
            ++i;
        } else if (i + 1 == n) {
            *o++ = LeadRow[b] ? u'\xfffd' : Single[b];  // a lead byte without its trail
            ++i;
        } else {
            const std::uint32_t e = ByBytePair[(b - 0x80) << 8 | s[i + 1]];
            *o++ = char16_t(e);
            i += 1 + (e >> 16);
        }
    }
    return o - out;
}

}  // namespace Cp932

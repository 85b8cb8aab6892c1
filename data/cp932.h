#pragma once

// Code page 932 by table, decoded exactly as Qt's converter decodes it
// (data/cp932converter.h): the tables are read off the converter at build
// time, and the tests check the two against each other.

#include <QtGlobal>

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

// Writes the characters of code page 932 bytes [s, s + n) to out (room for n
// units); returns how many. Only when Usable.
inline qsizetype decode(const unsigned char *s, qsizetype n, char16_t *out)
{
    char16_t *o = out;
    qsizetype i = 0;
    while (i < n) {
        const unsigned b = s[i];
        if (b < 0x80) {
            *o++ = char16_t(b);
            ++i;
            continue;
        }
        const unsigned row = LeadRow[b];
        if (row == 0) {
            *o++ = Single[b];
            ++i;
        } else if (i + 1 == n) {
            *o++ = u'\xfffd';
            ++i;
        } else {
            const std::uint32_t e = Pairs[(row - 1) * 256 + s[i + 1]];
            *o++ = char16_t(e);
            i += 1 + (e >> 16);
        }
    }
    return o - out;
}

}  // namespace Cp932

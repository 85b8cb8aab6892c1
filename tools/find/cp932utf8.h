#pragma once

// Code page 932 straight to UTF-8, by a table made at compile time from the
// loader's table by byte pair (data/cp932.h): the bytes the loader's decoder
// and QString::toUtf8 give together, without the UTF-16 between. Only bytes
// that are characters are decoded here; at any other byte the decoding stops
// and the loader's decoder decides (U+FFFD and its rules for what follows).

#include "data/cp932.h"
#include "utf8.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Cp932Utf8 {

constexpr bool isCharacter(char16_t c)
{
    return c != u'\xfffd' && (c < 0xd800 || c > 0xdfff);
}

// One character of the Basic Multilingual Plane in UTF-8 as a word: its
// bytes in order from the lowest byte, their count in bits 24-26.
constexpr std::uint32_t packed(char16_t c)
{
    char bytes[4] = {};
    const auto n = std::uint32_t(putUtf8(bytes, c) - bytes);
    std::uint32_t word = n << 24;
    for (std::uint32_t i = 0; i < n; ++i)
        word |= std::uint32_t(std::uint8_t(bytes[i])) << (8 * i);
    return word;
}

// For the bytes from 0x80 up (those below are themselves): per such byte and
// the byte after it, the character there packed, and in bit 28 whether it
// takes both bytes; 0 where the bytes are no character (U+FFFD, or a lead
// byte that leaves the next byte alone). Lone: the same for the byte alone,
// as at the end of a line.
struct Tables {
    std::array<std::uint32_t, 0x8000> pairs{};
    std::array<std::uint32_t, 0x80> lone{};
};
constexpr Tables makeTables()
{
    Tables t;
    if constexpr (Cp932::Usable) {
        for (std::size_t i = 0; i < t.pairs.size(); ++i) {
            const std::uint32_t w = Cp932::ByBytePair[i];
            t.pairs[i] = isCharacter(char16_t(w)) ? packed(char16_t(w)) | (w >> 16) << 28 : 0;
        }
        for (std::size_t b = 0; b < t.lone.size(); ++b)
            t.lone[b] = Cp932::LeadRow[b + 0x80] ? 0 : t.pairs[b << 8];
    }
    return t;
}
inline constexpr Tables Table = makeTables();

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
    const std::uint32_t e = p + 1 < end ? Table.pairs[(b - 0x80) << 8 | p[1]] : Table.lone[b - 0x80];
    if (!e)
        return false;
    std::memcpy(o, &e, 4);
    o += e >> 24 & 7;
    p += 1 + (e >> 28);
    return true;
}

// Writes the UTF-8 of well-formed code page 932 bytes from `from` on at o,
// character by character while before `stop` (the last may reach past it,
// up to `end`); steps `from` past them and returns where the UTF-8 ends, or
// nullptr at the first byte that is no character. o needs room for 3 bytes
// a byte and one more. `characters`, when given, counts the characters.
inline char *decode(const std::uint8_t *&from, const std::uint8_t *stop, const std::uint8_t *end, char *o,
                    qsizetype *characters = nullptr)
{
    const std::uint8_t *p = from;  // in a register: the writes at o cannot touch it
    const std::uint8_t *const before = from;
    // While a byte follows, each character is one look-up; two characters
    // of two bytes each (the common case) at a time, while they last.
    const std::uint8_t *const paired = std::min(stop, end - 1);
    while (paired - p > 3 && (p[0] & p[2] & 0x80)) {
        const std::uint32_t e = Table.pairs[(p[0] - 0x80u) << 8 | p[1]];
        const std::uint32_t f = Table.pairs[(p[2] - 0x80u) << 8 | p[3]];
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
        const std::uint32_t e = Table.pairs[(b - 0x80) << 8 | p[1]];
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

// Bytes in UTF-8 as decodeDataText and QString::toUtf8 give them; false
// (out empty) when some bytes are no character.
bool decodeWellFormed(QByteArrayView bytes, QByteArray &out);

// The byte sequences that decode to a character: how many, and the first.
struct Sequences {
    int count = 0;
    QByteArray bytes;
};
// The sequences of each of `characters`, from one pass over the tables.
std::vector<Sequences> sequencesOf(QStringView characters);

}  // namespace Cp932Utf8

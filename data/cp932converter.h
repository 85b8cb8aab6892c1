#pragma once

// Code page 932 through Qt's converter (DataFormat::CodePage), the reference
// the program's own decoding tables are read off and checked against.

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// Code page 932 bytes decoded on their own, with no state carried over:
// malformed sequences become U+FFFD, and every byte below 0x80 its own code.
QString decodeCp932ByConverter(QByteArrayView bytes);

// The converter as tables, when it decodes piece by piece: a byte that is no
// lead byte gives its own character; a lead byte and the next byte give one
// character (possibly U+FFFD), or, when the converter leaves that next byte
// alone, U+FFFD and the next byte is decoded on its own. Code page 932 is a
// two-byte code without shift states, so it does.
struct Cp932Tables {
    bool usable = false;                      // false: the converter behaved otherwise, the tables are empty
    std::array<char16_t, 256> single{};       // per byte that is no lead byte
    std::array<std::uint8_t, 256> leadRow{};  // 0: no lead byte, else its row in `pairs` + 1
    // Per lead byte row and next byte: the character, and in bit 16 whether
    // the next byte belongs to it.
    std::vector<std::uint32_t> pairs;
};
Cp932Tables readCp932Tables();

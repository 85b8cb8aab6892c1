#pragma once

// pellarin-find's one UTF-8 writer: for its output, its result lines and
// its table of code page 932 in UTF-8. It writes what QString::toUtf8 gives.

#include <QChar>
#include <QStringView>

// Writes the character c (below U+110000, no surrogate) as UTF-8 at o and
// returns the end: 1 to 4 bytes.
constexpr char *putUtf8(char *o, char32_t c)
{
    if (c < 0x80) {
        *o++ = char(c);
        return o;
    }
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
    return o;
}

// Writes s as UTF-8 at o (room for 3 bytes a UTF-16 unit) and returns the
// end; a surrogate pair is one character, a lone surrogate becomes U+FFFD.
inline char *putUtf8(char *o, QStringView s)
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
        o = putUtf8(o, c);
    }
    return o;
}

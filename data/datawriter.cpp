// Writing data files. Characters are checked one by one against code page 932
// (encoded and decoded back, remembered per code point), so a text that
// would not read back as written is refused rather than written with "?".

#include "datawriter.h"
#include "dataformat.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <vector>

namespace DataFormat {

// Bytes below 0x80 always pass and code points above U+FFFF always fail. Any other code point is
// round-tripped once per thread and the answer is cached: -1 means unknown, 0 or 1 is the result.
bool hasCodePageForm(char32_t c)
{
    if (c < 0x80)
        return true;
    if (c > 0xffff)
        return false;
    static thread_local std::vector<signed char> known(0x10000, -1);
    signed char &k = known[c];
    if (k < 0) {
        const QString s{QChar(char16_t(c))};
        QStringEncoder encoder(CodePage);
        const QByteArray bytes = encoder(s);
        QStringDecoder decoder(CodePage);
        const QString back = decoder(bytes);
        // A character counts only if neither conversion reports an error and the decoded text
        // equals the original, so a character that comes back changed fails.
        k = !encoder.hasError() && !decoder.hasError() && back == s;
    }
    return k;
}

char32_t firstUnencodable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80)
            continue;
        char32_t c = u;
        // A valid surrogate pair becomes one code point above U+FFFF, which hasCodePageForm
        // rejects. An unpaired surrogate is checked as its own 16-bit value.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!hasCodePageForm(c))
            return c;
    }
    return 0;
}

QByteArray dataFileBytes(QStringView section, const QStringList &records, const QStringList &comments,
                         char32_t *unencodable)
{
    // Reserved size: the header plus 8 (its CR LF, the marker, the section's CR LF, and spare).
    // Each record adds 2 for CR LF and each comment 3 for marker and CR LF; for example a
    // 5-character section alone gives 23.
    qsizetype size = HeaderLength + section.size() + 8;
    for (const QString &r : records)
        size += r.size() + 2;
    for (const QString &c : comments)
        size += c.size() + 3;
    QString text;
    text.reserve(size);
    const QLatin1StringView end(LineEnd);
    text += QLatin1StringView(Header) + end;
    for (const QString &c : comments)
        text += QChar(CommentMarker) + c + end;
    text += QChar(SectionMarker);
    text += section;
    text += end;
    for (const QString &r : records)
        text += r + end;

    // Cleared first, so it reads 0 whenever bytes are returned.
    if (unencodable)
        *unencodable = 0;
    if (const char32_t bad = firstUnencodable(text)) {
        if (unencodable)
            *unencodable = bad;
        return {};
    }
    QStringEncoder encoder(CodePage);
    return encoder(text);
}

}  // namespace DataFormat

#include "encoding.h"

#include "data/dataformat.h"

#include <QStringDecoder>

#include <algorithm>

namespace convert {

namespace {

// Decodes bytes on their own; false on a malformed or incomplete sequence.
bool decode(QByteArrayView bytes, bool utf8, QString *text)
{
    QStringDecoder decoder = utf8 ? QStringDecoder(QStringDecoder::Utf8) : QStringDecoder(DataFormat::CodePage);
    *text = decoder(bytes);
    // An LF is never part of a sequence: it flushes one left open at the end.
    QString tail = decoder(QByteArrayView("\n", 1));
    tail.chop(1);
    *text += tail;
    return !decoder.hasError();
}

// The first line (from 1) that does not decode on its own, or 0. LF is never
// part of a multi-byte sequence in either encoding, so lines decode apart.
qsizetype firstBadLine(const QByteArray &bytes, bool utf8)
{
    qsizetype line = 1;
    for (qsizetype from = 0;; ++line) {
        const qsizetype end = bytes.indexOf('\n', from);
        QString unused;
        if (!decode(QByteArrayView(bytes).sliced(from, (end < 0 ? bytes.size() : end) - from), utf8, &unused))
            return line;
        if (end < 0)
            return 0;
        from = end + 1;
    }
}

// Control bytes other than the line ends; they stand for themselves in both
// encodings (never inside a multi-byte sequence).
void checkControls(const QString &file, const QByteArray &bytes)
{
    qsizetype line = 1;
    const char *p = bytes.constData();
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        const uchar b = uchar(p[i]);
        if (b >= 0x20 && b != 0x7f)
            continue;
        if (b == '\n')
            ++line;
        else if (b == '\r' && (i + 1 == n || p[i + 1] == '\n'))
            continue;
        else
            throw Failure{file, line, QStringLiteral("control character %1").arg(hexCode(b))};
    }
}

// The same JIS X 0208 characters under the mapping Shift_JIS and EUC-JP
// decoders use, put into the one code page 932 has.
void toCodePage932Mapping(QString &text)
{
    static const std::pair<char16_t, char16_t> Map[] = {
        {u'\u301c', u'\uff5e'}, {u'\u2016', u'\u2225'}, {u'\u2212', u'\uff0d'}, {u'\u00a2', u'\uffe0'},
        {u'\u00a3', u'\uffe1'}, {u'\u00ac', u'\uffe2'}, {u'\u2014', u'\u2015'},
    };
    for (QChar &c : text) {
        if (c.unicode() < 0xa2 || c.unicode() > 0x301c)
            continue;
        for (const auto &[from, to] : Map)
            if (c == from)
                c = to;
    }
}

}  // namespace

QStringList decodeLines(const QString &file, const QByteArray &bytes)
{
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    QString text;
    if (!ascii && decode(bytes, true, &text)) {
        if (text.startsWith(u'\xfeff'))
            text.remove(0, 1);
    } else if (!decode(bytes, false, &text)) {
        const qsizetype utf8Line = firstBadLine(bytes, true);
        const qsizetype cp932Line = firstBadLine(bytes, false);
        throw Failure{file, std::max(utf8Line, cp932Line),
                      QStringLiteral("unknown encoding: neither UTF-8 (line %1) nor Shift-JIS (code page 932, line %2)")
                          .arg(utf8Line)
                          .arg(cp932Line)};
    }
    checkControls(file, bytes);
    toCodePage932Mapping(text);
    QStringList lines = text.split(u'\n');
    for (QString &line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

}  // namespace convert

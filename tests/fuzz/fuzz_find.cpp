// pellarin-find's own key handling against plain references:
// - the exact search on a file's bytes against the loader and the window's
//   engine on the whole record table (same outcome, same result lines in
//   UTF-8, same order);
// - postal-number keys against a literal reading of their rule;
// - the loose fold's marks: every marked range folds to the key, and there
//   are as many as the folded text holds.
//
// Input: one byte n, n key bytes (code page 932), one flags byte (bit 0: the
// file gets the header line put in front; bit 1: with an LF, not CR LF),
// then the file's bytes.

#include "common/resultbytes.h"
#include "data/datafile.h"
#include "search/searchengine.h"
#include "tools/find/bytesearch.h"
#include "tools/find/loose/loosefold.h"
#include "tools/find/numberkey.h"

#include <cstdint>
#include <cstdlib>

#include <QRegularExpression>

namespace {

bool isHyphen(QChar c)
{
    static const QString hyphens = QStringLiteral("-\uff0d\u2010\u2011\u2012\u2013\u2014\u2015\u2212\u30fc\uff70");
    return hyphens.contains(c);
}

QString trimmedBlanks(QString key)
{
    while (!key.isEmpty() && (key.front() == u' ' || key.front() == u'\u3000'))
        key.remove(0, 1);
    while (!key.isEmpty() && (key.back() == u' ' || key.back() == u'\u3000'))
        key.chop(1);
    return key;
}

std::optional<QString> referenceDigits(QString key, bool wide)
{
    // Marked with 〒, or a whole number written in full-width digits: read as with -n.
    static const QRegularExpression written(QStringLiteral("^[０-９]{3}[－ー‐]?[０-９]{4}$"));
    if (!wide && (key.startsWith(u'〒') || written.match(key).hasMatch()))
        wide = true;
    if (wide) {
        key = trimmedBlanks(key);
        if (key.startsWith(u'〒'))
            key = trimmedBlanks(key.mid(1));
        for (QChar &c : key) {
            if (c >= u'０' && c <= u'９')
                c = QChar(char16_t(c.unicode() - u'０' + u'0'));
            else if (isHyphen(c))
                c = u'-';
        }
    } else if (static const QRegularExpression other(QStringLiteral("[^0-9-]")); key.contains(other)) {
        return std::nullopt;
    }
    if (key.count(u'-') > 1 || (key.contains(u'-') && key.indexOf(u'-') != 3))
        return std::nullopt;
    key.remove(u'-');
    for (QChar c : key)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    if (key.size() < (wide ? 1 : 3) || key.size() > 7)
        return std::nullopt;
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t keyBytes = std::min<std::size_t>(data[0], size - 2);
    const QString key = decodeDataText(QByteArrayView(data + 1, qsizetype(keyBytes)));
    const std::uint8_t flags = data[1 + keyBytes];
    QByteArray file(reinterpret_cast<const char *>(data + 2 + keyBytes), qsizetype(size - 2 - keyBytes));
    if (flags & 1)
        file.prepend(flags & 2 ? "QUENTAR@V2\n" : "QUENTAR@V2\r\n");

    // The exact search.
    FileOutcome loaded, scanned;
    const QByteArray expected = resultbytes::byEngine(file, key, loaded);
    if (resultbytes::byBytes(file, key, scanned) != expected || loaded != scanned)
        std::abort();

    // Postal numbers.
    for (const bool wide : {false, true})
        if (numberKeyDigits(key, wide) != referenceDigits(key, wide))
            std::abort();

    // Loose marks, over the file's text.
    const QString text = decodeDataText(file);
    const QString folded = looseFoldText(key);
    const FoldedText f = looseFold(text);
    if (f.text != looseFoldText(text) || f.from.size() != size_t(f.text.size()) + 1)
        std::abort();
    const auto marks = looseMatches(text, folded);
    qsizetype expectedMarks = 0;
    if (!folded.isEmpty())
        for (qsizetype at = f.text.indexOf(folded); at >= 0; at = f.text.indexOf(folded, at + folded.size()))
            ++expectedMarks;
    if (qsizetype(marks.size()) != expectedMarks)
        std::abort();
    qsizetype previousEnd = 0;
    for (const auto &[b, e] : marks) {
        if (b < previousEnd || e <= b || looseFoldText(QStringView(text).sliced(b, e - b)) != folded)
            std::abort();
        previousEnd = e;
    }
    return 0;
}

/*
 * Reads a postal-number key into its ASCII digits and compares them with a record's number field.
 * numberKeyDigits first decides whether to read the key in the wide manner, which a 〒 mark or a
 * whole full-width number turns on. It then trims blanks and the mark, and scans the rest unit by
 * unit. Only one hyphen is allowed, and only right after the third digit. numberFieldMatches walks
 * the field, skipping hyphens, against those digits.
 */
#include "numberkey.h"

#include <algorithm>

namespace {

bool isWideHyphen(char16_t c)
{
    switch (c) {
    case u'\uff0d':  // FULLWIDTH HYPHEN-MINUS
    case u'\u2010':  // HYPHEN
    case u'\u2011':  // NON-BREAKING HYPHEN
    case u'\u2012':  // FIGURE DASH
    case u'\u2013':  // EN DASH
    case u'\u2014':  // EM DASH
    case u'\u2015':  // HORIZONTAL BAR
    case u'\u2212':  // MINUS SIGN
    case u'\u30fc':  // KATAKANA-HIRAGANA PROLONGED SOUND MARK
    case u'\uff70':  // HALFWIDTH KATAKANA-HIRAGANA PROLONGED SOUND MARK
        return true;
    default:
        return false;
    }
}

constexpr char16_t PostalMark = u'\u3012';  // 〒

bool isWideDigit(QChar c)
{
    return c >= u'０' && c <= u'９';
}

// Seven full-width digits, or three and four with a full-width hyphen, a
// prolonged sound mark or a hyphen between them, as input methods type them.
bool isWrittenWide(QStringView key)
{
    const auto digitsAt = [&](qsizetype from, qsizetype n) {
        return std::all_of(key.begin() + from, key.begin() + from + n, isWideDigit);
    };
    // Only whole numbers turn wide on their own: 7 full-width digits, or 3 digits, a hyphen and 4
    // digits (8 units). Shorter full-width digits stay text.
    if (key.size() == 7)
        return digitsAt(0, 7);
    if (key.size() == 8) {
        const char16_t h = key[3].unicode();
        return (h == u'\uff0d' || h == u'\u30fc' || h == u'\u2010') && digitsAt(0, 3) && digitsAt(4, 4);
    }
    return false;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\u3000';
}

QStringView trimmedBlanks(QStringView key)
{
    while (!key.isEmpty() && isBlank(key.front()))
        key = key.sliced(1);
    while (!key.isEmpty() && isBlank(key.back()))
        key.chop(1);
    return key;
}

}  // namespace

bool hasPostalMark(QStringView key)
{
    return key.startsWith(QChar(PostalMark));
}

std::optional<QString> numberKeyDigits(QStringView key, bool wide)
{
    if (!wide && (hasPostalMark(key) || isWrittenWide(key)))
        wide = true;
    if (wide) {
        key = trimmedBlanks(key);
        // Blanks are trimmed again after the mark, so "〒 １００－０００１" reads as its digits.
        if (hasPostalMark(key))
            key = trimmedBlanks(key.sliced(1));
    }
    QString digits;
    bool hyphen = false;
    for (const QChar ch : key) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') {
            digits += ch;
        } else if (wide && isWideDigit(ch)) {
            // Full-width digits run contiguously from U+FF10, so the offset from ０ gives the ASCII
            // digit: ５ (U+FF15) gives '5'.
            digits += QChar(char16_t(u'0' + (c - u'０')));
        } else if ((c == u'-' || (wide && isWideHyphen(c))) && !hyphen && digits.size() == 3) {
            hyphen = true;
        } else {
            return std::nullopt;
        }
    }
    // The wide reading accepts 1 and 2 digits; the plain reading needs at least 3. More than 7
    // digits never passes.
    if (digits.size() > 7 || digits.size() < (wide ? 1 : 3))
        return std::nullopt;
    return digits;
}

bool numberFieldMatches(QStringView field, QStringView digits, qsizetype *length)
{
    qsizetype i = 0;
    for (const QChar d : digits) {
        // Hyphens are skipped before each digit, so the field "100-0001" matches the digits
        // "1000001". Hyphens after the last matched digit are not counted in length. Empty digits
        // match any field with length 0.
        while (i < field.size() && field[i] == u'-')
            ++i;
        if (i == field.size() || field[i] != d)
            return false;
        ++i;
    }
    if (length)
        *length = i;
    return true;
}

#include "numberkey.h"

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

}  // namespace

std::optional<QString> numberKeyDigits(QStringView key, bool wide)
{
    if (wide) {
        const auto blank = [](QChar c) { return c == u' ' || c == u'\u3000'; };
        while (!key.isEmpty() && blank(key.front()))
            key = key.sliced(1);
        while (!key.isEmpty() && blank(key.back()))
            key.chop(1);
    }
    QString digits;
    bool hyphen = false;
    for (const QChar ch : key) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') {
            digits += ch;
        } else if (wide && c >= u'０' && c <= u'９') {
            digits += QChar(char16_t(u'0' + (c - u'０')));
        } else if ((c == u'-' || (wide && isWideHyphen(c))) && !hyphen && digits.size() == 3) {
            hyphen = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits.size() > 7 || digits.size() < (wide ? 1 : 3))
        return std::nullopt;
    return digits;
}

bool numberFieldMatches(QStringView field, QStringView digits, qsizetype *length)
{
    qsizetype i = 0;
    for (const QChar d : digits) {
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

// Reading the rest of an address (facts.h).

#include "facts.h"

#include "normalize.h"

namespace address {

namespace {

// readFacts reads the part of an address after the town. It drops leading separators and collects
// up to numbers.size() numbers joined by "-" or "の". It notes which unit (丁目, 地割, 番/番地 or 号)
// follows the first number, keeps the text after the numbers as tail and gathers street directions
// from brackets. resolve maps those numbers to chome, ban, sub or chiwari, using the NumberMode
// only when the first number carries no unit. readFloor scans a text on its own for a basement or
// floor number. takeNumber caps each value at 1000000000 so a long run of digits cannot overflow
// an int.
int takeNumber(QStringView s, qsizetype &at)
{
    long long n = 0;
    while (at < s.size() && isDigit(s[at])) {
        n = std::min<long long>(n * 10 + (s[at].unicode() - u'0'), 1000000000);
        ++at;
    }
    return int(n);
}

bool takeWord(QStringView s, qsizetype &at, QStringView word)
{
    if (!s.sliced(at).startsWith(word))
        return false;
    at += word.size();
    return true;
}

}  // namespace

QStringView withoutSeparators(QStringView rest)
{
    while (rest.startsWith(u'-') || rest.startsWith(QChar(NumberBreak)))
        rest = rest.sliced(1);
    return rest;
}

Facts readFacts(QStringView rest)
{
    Facts f;
    f.rest = withoutSeparators(rest);
    const QStringView s = f.rest;
    qsizetype at = 0;
    // A text that begins with 第 followed by a digit is read as a chiwari number, and the 第 is
    // skipped.
    const bool chiwari = s.startsWith(u'第') && s.size() > 1 && isDigit(s[1]);
    if (chiwari)
        at = 1;
    // nameFirst is set when the text, after any 第, does not begin with a digit.
    f.nameFirst = !s.isEmpty() && !isDigit(s[at]);
    while (at < s.size() && isDigit(s[at]) && f.count < int(f.numbers.size())) {
        const int n = takeNumber(s, at);
        f.numbers[size_t(f.count++)] = n;
        FirstNumber unit = FirstNumber::Unmarked;
        // 番地 is tried before 番 because 番 is its prefix.
        if (takeWord(s, at, u"丁目"))
            unit = FirstNumber::Chome;
        else if (takeWord(s, at, u"地割"))
            unit = FirstNumber::Chiwari;
        else if (takeWord(s, at, u"番地") || takeWord(s, at, u"番"))
            unit = FirstNumber::Ban;
        else if (takeWord(s, at, u"号")) {
            // The last of the numbers: what follows is a name ("1号六本木ヒルズ").
            if (f.count == 1)
                f.first = FirstNumber::Unmarked;
            break;
        }
        if (f.count == 1) {
            // After 第, only 地割 counts: 第3地割 gives Chiwari and 第3番 gives None. Without 第, the first
            // number takes whatever unit follows it.
            f.first = chiwari ? (unit == FirstNumber::Chiwari ? FirstNumber::Chiwari : FirstNumber::None)
                              : (unit == FirstNumber::None ? FirstNumber::Unmarked : unit);
            if (f.first == FirstNumber::Chome)
                f.afterChome = s.sliced(at);
        }
        if (chiwari && f.first == FirstNumber::None) {
            f.count = 0;
            at = 0;
            break;
        }
        const qsizetype beforeSep = at;
        // A separator is taken only when a digit follows it. "1-2-3" gives three numbers, while
        // "1-A" gives 1 and leaves the tail "-A".
        if (at < s.size() && (s[at] == u'-' || s[at] == u'の'))
            ++at;
        if (at >= s.size() || !isDigit(s[at])) {
            at = beforeSep;
            break;
        }
    }
    if (f.count == 0 && chiwari)
        f.nameFirst = true;
    f.tail = s.sliced(at);
    while (f.tail.startsWith(QChar(NumberBreak)))
        f.tail = f.tail.sliced(1);

    // Street directions in brackets: "(堀川通鞍馬口上る)".
    for (qsizetype open = f.tail.indexOf(u'('); open >= 0;) {
        const qsizetype close = f.tail.indexOf(u')', open + 1);
        // A bracket with no closing mark runs to the end of the tail.
        const QStringView inside = f.tail.sliced(open + 1, (close < 0 ? f.tail.size() : close) - open - 1);
        const QString street = streetForm(inside);
        // A bracket counts as a street direction when it holds 通, or when its street form holds
        // 上る, 下る or 入.
        if (inside.contains(u'通') || street.contains(u"上る") || street.contains(u"下る") || street.contains(u'入'))
            f.streets.push_back(street);
        if (close < 0)
            break;
        open = f.tail.indexOf(u'(', close + 1);  // each bracket once: linear on any text
    }
    return f;
}

Resolved resolve(const Facts &f, NumberMode mode)
{
    Resolved r;
    // With no numbers, the result is the default Resolved.
    if (f.count == 0)
        return r;
    // A missing number is -1. So "1-2" read as chome gives chome 1, ban 2 and sub -1.
    const auto at = [&](int i) { return i < f.count ? f.numbers[size_t(i)] : -1; };
    switch (f.first) {
    case FirstNumber::Chome:
        r.chome = at(0), r.ban = at(1), r.sub = at(2);
        break;
    case FirstNumber::Ban:
        r.chomeAbsent = true;
        r.ban = at(0), r.sub = at(1);
        break;
    case FirstNumber::Chiwari:
        r.chiwari = at(0), r.ban = at(1), r.sub = at(2);
        break;
    case FirstNumber::Unmarked:
    case FirstNumber::None:
        // Unmarked numbers are read as chome only with at least two of them. A single number in
        // Chome mode, or any mode other than Chome or Ban, leaves the result open.
        if (mode == NumberMode::Chome && f.count >= 2)
            r.chome = at(0), r.ban = at(1), r.sub = at(2);
        else if (mode == NumberMode::Ban)
            r.ban = at(0), r.sub = at(1);
        else
            r.open = true;
        break;
    }
    return r;
}

FloorFact readFloor(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        // 地下 counts as a basement only when a digit comes right after it. 地階 always counts. Both
        // give basement 0.
        if (s.sliced(i).startsWith(u"地階") || (s.sliced(i).startsWith(u"地下") && i + 2 < s.size() && isDigit(s[i + 2])))
            return {FloorKind::Basement, 0};
        // A B (or b) is read as a basement only at the start of the text or after a character that
        // is not an ASCII letter. This keeps the "B1" inside "AB1" from matching.
        if ((s[i] == u'B' || s[i] == u'b') && i + 1 < s.size() && isDigit(s[i + 1])
            && (i == 0 || !s[i - 1].isLetter() || s[i - 1].unicode() > 0x7f)) {
            qsizetype j = i + 1;
            const int n = takeNumber(s, j);
            // "B1", "B1F", "B1階", not "B12号室"-like room numbers followed by letters.
            if (j == s.size() || s[j] == u'F' || s[j] == u'f' || s[j] == u'階' || !s[j].isLetterOrNumber()
                || s[j].unicode() > 0x7f)
                return {FloorKind::Basement, n};
        }
        // Only the start of a run of digits is tried, and it must be followed by 階, F or f. For
        // example "3F" gives floor 3, but the "2" of "12F" is not tried on its own.
        if (isDigit(s[i]) && (i == 0 || !isDigit(s[i - 1]))) {
            qsizetype j = i;
            const int n = takeNumber(s, j);
            if (j < s.size() && (s[j] == u'階' || s[j] == u'F' || s[j] == u'f'))
                return {FloorKind::Floor, n};
        }
    }
    // With no match, the default FloorFact is returned.
    return {};
}

}  // namespace address

// The fold of addresses and town names, in two passes: units one by one
// (width, variants, dashes, blanks marked), then runs (kanji numerals, the
// marks between digits).

#include "normalize.h"

#include "tools/find/loose/loosefold.h"

namespace address {

namespace {

// Marks left by the first pass for the second: a blank, and a dash or
// prolonged sound mark that is a hyphen only between digits.
constexpr char16_t BlankMark = 0x0001;
constexpr char16_t DashMark = 0x0002;
constexpr char16_t NoMark = 0x0003;     // の
constexpr char16_t ChoonMark = 0x0004;  // ー

int kanjiDigit(char16_t c)
{
    switch (c) {
    case u'〇': return 0;
    case u'一': return 1;
    case u'二': return 2;
    case u'三': return 3;
    case u'四': return 4;
    case u'五': return 5;
    case u'六': return 6;
    case u'七': return 7;
    case u'八': return 8;
    case u'九': return 9;
    default: return -1;
    }
}

int kanjiUnit(char16_t c)
{
    switch (c) {
    case u'十': return 10;
    case u'百': return 100;
    case u'千': return 1000;
    default: return 0;
    }
}

bool isKanjiNumeral(char16_t c)
{
    return kanjiDigit(c) >= 0 || kanjiUnit(c) > 0;
}

bool isDash(char16_t c)
{
    switch (c) {
    case u'-':
    case u'\u2010':
    case u'\u2011':
    case u'\u2012':
    case u'\u2013':
    case u'\u2014':
    case u'\u2015':
    case u'\u2212':
    case u'\ufe63':
    case u'\uff0d':
        return true;
    default:
        return false;
    }
}

// A run of kanji numerals as decimal digits.
void appendKanjiNumber(QStringView run, QString &out)
{
    bool units = false;
    for (QChar c : run)
        units = units || kanjiUnit(c.unicode()) > 0;
    if (!units) {
        for (QChar c : run)
            out += QChar(u'0' + kanjiDigit(c.unicode()));
        return;
    }
    long long total = 0, current = 0;
    for (QChar c : run) {
        if (const int unit = kanjiUnit(c.unicode())) {
            total += (current == 0 ? 1 : current) * unit;
            current = 0;
        } else {
            current = current * 10 + kanjiDigit(c.unicode());
        }
    }
    out += QString::number(total + current);
}

// First pass: one unit to one (or to none).
QString foldUnits(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u == u' ' || u == u'\u3000' || u == u'\t') {
            out += QChar(BlankMark);
            continue;
        }
        if (u == u'〒')
            continue;
        // 大字, 小字 and 字: written or not, the same place.
        if ((u == u'大' || u == u'小') && i + 1 < s.size() && s[i + 1] == u'字') {
            ++i;
            continue;
        }
        if (u == u'字')
            continue;
        // 通り and 通: 平和通り, 平和通1丁目.
        if (u == u'り' && i > 0 && s[i - 1] == u'通')
            continue;
        if (u == u'〜') {
            out += u'~';
            continue;
        }
        if (isDash(u)) {
            out += QChar(DashMark);
            continue;
        }
        char16_t f = looseFoldUnit(u);
        if (f == 0)
            continue;
        if (f == u'ー') {
            out += QChar(ChoonMark);
            continue;
        }
        if (f == u'\u3099' || f == u'\u309a') {
            // A half-width voiced mark: joined to the kana before it.
            if (!out.isEmpty()) {
                const QString joined = (QString(out.back()) + QChar(f)).normalized(QString::NormalizationForm_C);
                if (joined.size() == 1) {
                    out.back() = QChar(looseFoldUnit(joined[0].unicode()));
                    continue;
                }
            }
        }
        if (f == u'ノ')
            f = u'の';
        if (f == u'の') {
            out += QChar(NoMark);
            continue;
        }
        out += QChar(f);
    }
    return out;
}

bool digitAt(QStringView s, qsizetype i)
{
    return i >= 0 && i < s.size() && (isDigit(s[i]) || isKanjiNumeral(s[i].unicode()));
}

}  // namespace

QString fold(QStringView s)
{
    const QString units = foldUnits(s);
    QString out;
    out.reserve(units.size() + 4);
    // The unit before i and after i, skipping blanks: what a mark stands between.
    const auto before = [&](qsizetype i) {
        while (--i >= 0 && units[i].unicode() == BlankMark) {
        }
        return i;
    };
    const auto after = [&](qsizetype i) {
        while (++i < units.size() && units[i].unicode() == BlankMark) {
        }
        return i;
    };
    for (qsizetype i = 0; i < units.size();) {
        const char16_t u = units[i].unicode();
        if (isKanjiNumeral(u)) {
            qsizetype e = i;
            while (e < units.size() && isKanjiNumeral(units[e].unicode()))
                ++e;
            if (!out.isEmpty() && isDigit(out.back()))
                out += QChar(NumberBreak);
            appendKanjiNumber(QStringView(units).sliced(i, e - i), out);
            if (e < units.size() && isDigit(units[e]))
                out += QChar(NumberBreak);
            i = e;
            continue;
        }
        if (u == BlankMark || u == DashMark || u == NoMark || u == ChoonMark) {
            const bool between = digitAt(units, before(i)) && digitAt(units, after(i));
            if (between) {
                if (out.isEmpty() || out.back() != u'-')
                    out += u'-';
            } else if (u == NoMark) {
                out += u'の';
            } else if (u == ChoonMark) {
                out += u'ー';
            } else if (u == DashMark) {
                out += u'-';
            }
            ++i;
            continue;
        }
        out += QChar(u);
        ++i;
    }
    return out;
}

}  // namespace address

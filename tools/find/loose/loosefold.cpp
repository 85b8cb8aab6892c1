/*
 * Builds a table, once and on first use, that maps each UTF-16 unit to its loose form, and folds
 * texts through it. While folding, it joins a voiced or semi-voiced mark into the kana before it.
 * When asked, fold records the original position of each output unit. looseMatches uses these
 * positions to turn a match in the folded text back into a range of the original text.
 */
#include "loosefold.h"

#include <array>
#include <memory>

namespace {

struct Variant {
    char16_t from, to;
};
constexpr Variant Variants[] = {
#include "kanjivariants.inc"
};

constexpr char16_t VoicedMark = u'\u3099';
constexpr char16_t SemiVoicedMark = u'\u309a';

// The one-unit fold of every BMP unit.
const std::array<char16_t, 0x10000> &foldTable()
{
    // The table is a function-local static, so it is built on first use under the language's rules
    // for static initialisation. It lives on the heap (128 KiB).
    static const std::unique_ptr<std::array<char16_t, 0x10000>> table = [] {
        auto t = std::make_unique<std::array<char16_t, 0x10000>>();
        for (unsigned u = 0; u < 0x10000; ++u)
            (*t)[u] = char16_t(u);
        const auto nfkc = [&](unsigned from, unsigned to) {
            for (unsigned u = from; u <= to; ++u) {
                const QString n = QString(QChar(char16_t(u))).normalized(QString::NormalizationForm_KC);
                // Only one-unit NFKC forms are taken. A unit whose form is longer stays itself, so
                // the fold stays one unit to one.
                if (n.size() == 1)
                    (*t)[u] = n[0].unicode();
            }
        };
        nfkc(0xf900, 0xfaff);
        nfkc(0xff00, 0xffef);
        // The variants are written after the NFKC passes, so a variant entry overrides a
        // compatibility ideograph's NFKC form.
        for (const Variant &v : Variants)
            (*t)[v.from] = v.to;
        (*t)[u'ヶ'] = u'ケ';
        (*t)[u'が'] = u'ケ';
        (*t)[u' '] = 0;
        (*t)[u'\u3000'] = 0;
        return t;
    }();
    return *table;
}

// The kana that a voiced or semi-voiced mark turns prev into, or 0.
char16_t joinMark(char16_t prev, char16_t mark)
{
    // Only units in the hiragana and katakana blocks are tried. After anything else the mark stays
    // a unit of its own.
    if (prev < 0x3040 || prev > 0x30ff)
        return 0;
    const char16_t pair[2] = {prev, mark};
    // NFC composes the pair when a precomposed kana exists: カ U+30AB with U+3099 gives ガ U+30AC.
    // Otherwise the result keeps two units and 0 is returned.
    const QString n = QString(reinterpret_cast<const QChar *>(pair), 2).normalized(QString::NormalizationForm_C);
    return n.size() == 1 ? n[0].unicode() : 0;
}

template <bool Positions>
void fold(QStringView s, QString &out, std::vector<qsizetype> *from)
{
    const auto &t = foldTable();
    out.reserve(s.size());
    if (Positions)
        from->reserve(size_t(s.size()) + 1);
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A 0 in the table is a dropped blank; it takes no unit and no position.
        const char16_t f = t[s[i].unicode()];
        if (f == 0)
            continue;
        // NFKC maps the half-width marks ﾞ and ﾟ to the combining marks U+3099 and U+309A, so
        // half-width and combining marks alike reach this join.
        if ((f == VoicedMark || f == SemiVoicedMark) && !out.isEmpty()) {
            if (const char16_t joined = joinMark(out.back().unicode(), f)) {
                // The joined kana is folded once more, and the mark adds no unit and no position,
                // so the kana's origin covers both.
                out.back() = QChar(t[joined]);
                continue;  // the mark belongs to the kana's range
            }
        }
        out.append(QChar(f));
        if (Positions)
            from->push_back(i);
    }
    // This closing entry lets from[end] be read for a match that reaches the end of the folded
    // text.
    if (Positions)
        from->push_back(s.size());
}

}  // namespace

char16_t looseFoldUnit(char16_t u)
{
    return foldTable()[u];
}

FoldedText looseFold(QStringView s)
{
    FoldedText f;
    fold<true>(s, f.text, &f.from);
    return f;
}

QString looseFoldText(QStringView s)
{
    QString out;
    fold<false>(s, out, nullptr);
    return out;
}

std::vector<std::pair<qsizetype, qsizetype>> looseMatches(QStringView text, QStringView foldedKey)
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    // With an empty key, indexOf would return at without advancing, and the loop would never end.
    if (foldedKey.isEmpty())
        return ranges;
    const FoldedText f = looseFold(text);
    // Each search resumes at the end of the previous match, so matches never overlap.
    for (qsizetype at = f.text.indexOf(foldedKey); at >= 0; at = f.text.indexOf(foldedKey, at + foldedKey.size())) {
        const qsizetype end = at + foldedKey.size();
        // A match runs from its first unit's origin to where the next kept
        // unit came from, but
        // ends before the dropped blanks that follow it.
        qsizetype last = f.from[size_t(end)];
        // Take text "A B" and key "A": the folded text is "AB" and from is {0,2,3}. At end 1, last
        // starts as 2; text[1] is a blank, so last drops to 1 and the range is [0,1). The loop
        // never drops below one past the last kept unit's origin.
        while (last > f.from[size_t(end - 1)] + 1 && (text[last - 1] == u' ' || text[last - 1] == u'\u3000'))
            --last;
        ranges.emplace_back(f.from[size_t(at)], last);
    }
    return ranges;
}

// pellarin-find -a over Japan Post's own office file: 22,416 real addresses.
//
// An office's code is its own, so the answer for its address is the code of
// its town in the town file. This test works that code out by itself, from
// Japan Post's columns (prefecture, city, town apart; utf_ken_all.csv, one
// row per town), only where the town file decides it plainly:
// - the office's town is a town of its city with one code (a 大字 or 字
//   before it, or ヶ for ケ, allowed);
// - a town whose rows are 丁目 ranges alone, and an address with "N丁目";
// - a building with rows per floor, written right after the numbers, with a
//   floor or none (地階・階層不明);
// - a town that is not in the town file at all, and no listed town begins it
//   or is begun by it: the city's 以下に掲載がない場合 code.
// Offices without a town column, and towns the town file leaves to notes
// this test does not read, are not counted.
//
// Each address is then written the ways people write addresses, and each
// way is counted: right (the one code), undecided (several codes, the right
// one among them), wrong (no right code among those given) and missed (no
// code). The table is printed; any wrong answer fails the test, named with
// the address, the answer and the expected code.

#include "convert/inputfile.h"
#include "find/address/matcher.h"
#include "find/address/townfiles.h"
#include "common/samples.h"
#include "find/loose/loosefold.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QtTest>

#include <map>
#include <optional>

namespace {

struct Variant {
    char16_t from, to;
};
constexpr Variant KanjiVariants[] = {
#include "find/loose/kanjivariants.inc"
};

// Rows of a CSV whose fields are all quoted or plain, without line breaks in fields.
std::vector<QStringList> rows(const QByteArray &bytes, bool utf8)
{
    const QString text = utf8 ? QString::fromUtf8(bytes) : QStringDecoder("windows-31j")(bytes);
    std::vector<QStringList> out;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        QStringList fields;
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted) {
                if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"')
                    field += u'"', ++i;
                else if (c == u'"')
                    quoted = false;
                else
                    field += c;
            } else if (c == u'"') {
                quoted = true;
            } else if (c == u',') {
                fields += field;
                field.clear();
            } else {
                field += c;
            }
        }
        fields += field;
        out.push_back(fields);
    }
    return out;
}

QByteArray member(const QString &zip)
{
    const auto parts = convert::readInput(QStringLiteral(PELLARIN_JAPANPOST "/") + zip);
    return parts.front().bytes;
}

// The town file's spellings, as the converter writes them into the data.
QString asData(QString s)
{
    s.replace(u'〜', u'～');
    s.replace(u'−', u'－');
    return s;
}

// The test's own fold for comparing names: the loose search's, with kanji
// numerals up to 99 as arabic ones (北一条西 and 北１条西 alike).
QString refFold(const QString &s)
{
    static const QString digits = QStringLiteral("〇一二三四五六七八九");
    QString out;
    for (qsizetype i = 0; i < s.size();) {
        qsizetype e = i;
        while (e < s.size() && (digits.contains(s[e]) || s[e] == u'十'))
            ++e;
        if (e == i) {
            out += s[i++];
            continue;
        }
        int n = 0, current = 0;
        for (qsizetype k = i; k < e; ++k) {
            if (s[k] == u'十') {
                n += (current ? current : 1) * 10;
                current = 0;
            } else {
                current = current * 10 + int(digits.indexOf(s[k]));
            }
        }
        out += QString::number(n + current);
        i = e;
    }
    out.remove(QStringLiteral("大字")).remove(QStringLiteral("小字")).remove(u'字');
    return looseFoldText(out);
}

QString kanjiNumber(int n)
{
    static const QString digits = QStringLiteral("〇一二三四五六七八九");
    if (n < 10)
        return QString(digits[n]);
    if (n < 100)
        return (n / 10 == 1 ? QString() : QString(digits[n / 10])) + u'十' + (n % 10 ? QString(digits[n % 10]) : QString());
    return QString::number(n);
}

int fullWidthNumber(QStringView s)
{
    int n = 0;
    for (QChar c : s)
        n = n * 10 + (c.unicode() - u'０');
    return n;
}

QString halfWidth(QString s)
{
    for (QChar &c : s) {
        const char16_t u = c.unicode();
        if ((u >= u'０' && u <= u'９') || (u >= u'Ａ' && u <= u'Ｚ') || (u >= u'ａ' && u <= u'ｚ'))
            c = QChar(char16_t(u - 0xfee0));
        else if (u == u'－')
            c = u'-';
    }
    return s;
}

struct Office {
    QString prefecture, city, town, rest;
    QString expected;
    QString why;  // how the expected code was found
};

struct Tally {
    int right = 0, undecided = 0, wrong = 0, missed = 0;
    std::vector<QString> wrongs;
    int total() const { return right + undecided + wrong + missed; }
};

}  // namespace

class TestOffices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyWayOfWriting();
};

void TestOffices::everyWayOfWriting()
{
    // ---- The town file, by city: each town's codes and rows. ----
    struct TownRows {
        QStringList codes;  // per row
        QStringList notes;  // per row: the town's text after its name
    };
    std::map<std::pair<QString, QString>, QHash<QString, TownRows>> cities;
    std::map<std::pair<QString, QString>, QString> fallback;
    for (const QStringList &r : rows(member(QStringLiteral("utf_ken_all.zip")), true)) {
        const QString town = asData(r[8]);
        const qsizetype open = town.indexOf(u'（');
        const QString base = open < 0 ? town : town.left(open);
        const auto key = std::make_pair(r[6], r[7]);
        if (town == u"以下に掲載がない場合" || (town.endsWith(u"一円") && r[7].endsWith(town.chopped(2))))
            fallback[key] = r[2].left(3) + u'-' + r[2].mid(3);
        TownRows &t = cities[key][base];
        t.codes += r[2].left(3) + u'-' + r[2].mid(3);
        t.notes += open < 0 ? QString() : town.mid(open);
    }

    // ---- The offices whose code the town file decides plainly. ----
    static const QRegularExpression chomeNotes(QStringLiteral("^（[０-９]+(～[０-９]+)?(、[０-９]+(～[０-９]+)?)*丁目）$"));
    static const QRegularExpression chomeStart(QStringLiteral("^([０-９]+)丁目"));
    static const QRegularExpression numbersThen(QStringLiteral("^[０-９－丁目番地号の]+"));
    static const QRegularExpression floorOnly(QStringLiteral("^(([０-９]+)(階|Ｆ)|地下[０-９]+階)?$"));
    std::vector<Office> offices;
    int all = 0;
    for (const QStringList &r : rows(member(QStringLiteral("jigyosyo.zip")), false)) {
        ++all;
        Office o{r[3], r[4], r[5], r[6], {}, {}};
        const auto key = std::make_pair(o.prefecture, o.city);
        const auto city = cities.find(key);
        if (o.town.isEmpty() || city == cities.end())
            continue;
        // The longest listed town that begins the office's town and the rest
        // (loosely folded: widths, ヶ/ケ, old kanji forms), a 大字 or 字 before it passed over.
        QString spelled = refFold(o.town + o.rest);
        for (const QString &aza : {QStringLiteral("大字"), QStringLiteral("字")})
            if (spelled.startsWith(aza))
                spelled = spelled.mid(aza.size());
        QString town;
        bool listed = false;
        for (auto t = city->second.cbegin(); t != city->second.cend(); ++t) {
            const QString k = refFold(t.key());
            if (!k.isEmpty() && spelled.startsWith(k) && k.size() > refFold(town).size()) {
                town = t.key();
                listed = true;
            }
        }
        if (!listed)
            town = o.town;
        // Kyoto: a town written after a street direction, or a street named
        // like a town ("車屋町通…"), is for the matcher's own rules.
        static const QRegularExpression street(QStringLiteral("通|上る|下る|上ル|下ル|入"));
        if (o.city.startsWith(QStringLiteral("京都市")) && street.match(o.town + o.rest).hasMatch())
            continue;
        const auto rowsOf = city->second.find(town);
        if (rowsOf == city->second.end()) {
            // Not listed: the city's own code, when no listed town could be meant.
            bool near = false;
            const QString folded = refFold(o.town);
            for (auto t = city->second.cbegin(); t != city->second.cend() && !near; ++t) {
                const QString k = refFold(t.key());
                near = k.size() >= 2 && (folded.contains(k) || k.startsWith(folded));
            }
            if (!near && fallback.count(key)) {
                o.expected = fallback[key];
                o.why = QStringLiteral("town not listed: the city's own code");
            }
        } else {
            const TownRows &t = rowsOf.value();
            // A building of the town right after the numbers.
            const QString afterTown = (o.town + o.rest).mid(o.town.size() + (town.size() > o.town.size() ? town.size() - o.town.size() : 0));
            const QString afterNumbers = QString(afterTown).remove(numbersThen);
            for (auto b = city->second.cbegin(); b != city->second.cend(); ++b) {
                if (b.key().size() <= town.size() || !b.key().startsWith(town)
                    || !b.value().notes.join(QString()).contains(u'階'))
                    continue;
                const QString building = b.key().mid(town.size());
                if (!afterNumbers.startsWith(building))
                    continue;
                const auto floor = floorOnly.match(afterNumbers.mid(building.size()));
                if (!floor.hasMatch())
                    break;
                const QString want = floor.captured(2).isEmpty()
                                         ? QStringLiteral("（地階・階層不明）")
                                         : QStringLiteral("（") + floor.captured(2) + QStringLiteral("階）");
                const qsizetype at = b.value().notes.indexOf(want);
                if (at >= 0) {
                    o.expected = b.value().codes[at];
                    o.why = QStringLiteral("building ") + building + want;
                }
                break;
            }
            if (o.why.isEmpty() && !afterNumbers.isEmpty()
                && std::any_of(city->second.cbegin(), city->second.cend(), [&](const TownRows &b) {
                       return b.notes.join(QString()).contains(u'階');
                   })) {
                // A building of the city's, written some other way: not counted.
            } else if (o.why.isEmpty()) {
                QStringList codes = t.codes;
                codes.removeDuplicates();
                if (codes.size() == 1) {
                    o.expected = codes.front();
                    o.why = QStringLiteral("one code for the town");
                } else if (std::all_of(t.notes.begin(), t.notes.end(),
                                       [](const QString &n) { return chomeNotes.match(n).hasMatch(); })) {
                    const auto m = chomeStart.match(afterTown);
                    if (m.hasMatch()) {
                        const int chome = fullWidthNumber(m.captured(1));
                        for (qsizetype i = 0; i < t.notes.size(); ++i) {
                            const QString n = t.notes[i].mid(1, t.notes[i].size() - 4);
                            for (const QString &part : n.split(u'、')) {
                                const QStringList ends = part.split(u'～');
                                if (fullWidthNumber(ends.front()) <= chome && chome <= fullWidthNumber(ends.back())) {
                                    o.expected = t.codes[i];
                                    o.why = QStringLiteral("丁目 range ") + t.notes[i];
                                }
                            }
                        }
                    }
                }
            }
        }
        if (!o.expected.isEmpty())
            offices.push_back(o);
    }
    qInfo("JIGYOSYO.CSV: %d offices, %zu whose town's code the town file decides plainly", all, offices.size());
    QVERIFY(offices.size() > 18000);

    // ---- The matcher on the bundled data. ----
    address::TownTable table;
    const QStringList files = samples::dataFiles().mid(1);
    QVERIFY(address::addDataFiles(table, files).empty());
    table.finish();
    address::Matcher matcher(table);

    // ---- The ways of writing. ----
    struct Way {
        const char *name;
        std::function<std::optional<QString>(const Office &)> write;
    };
    const auto whole = [](const Office &o) { return o.prefecture + o.city + o.town + o.rest; };
    static const QRegularExpression chomeNumber(QStringLiteral("([０-９]+)丁目"));
    static const QRegularExpression chomeThen(QStringLiteral("([０-９]+)丁目([０-９]+)(番地|番|－)?([０-９]+)?(号)?"));
    static const QRegularExpression floorNumber(QStringLiteral("([０-９]+)階"));
    static const QRegularExpression basement(QStringLiteral("地下([０-９]+)階"));
    const std::vector<Way> ways{
        {"as Japan Post writes it", [&](const Office &o) { return std::optional<QString>(whole(o)); }},
        {"half-width digits, letters, hyphens", [&](const Office &o) {
             const QString h = halfWidth(whole(o));
             return h == whole(o) ? std::nullopt : std::optional<QString>(h);
         }},
        {"丁目 in kanji numerals", [&](const Office &o) -> std::optional<QString> {
             QString a = whole(o);
             const auto m = chomeNumber.match(a);
             if (!m.hasMatch())
                 return std::nullopt;
             a.replace(m.capturedStart(1), m.capturedLength(1), kanjiNumber(fullWidthNumber(m.captured(1))));
             return a;
         }},
        {"丁目 as a hyphen (6-1-2)", [&](const Office &o) -> std::optional<QString> {
             QString a = whole(o);
             const auto m = chomeThen.match(a);
             if (!m.hasMatch())
                 return std::nullopt;
             QString h = m.captured(1) + u'－' + m.captured(2);
             if (!m.captured(4).isEmpty())
                 h += u'－' + m.captured(4);
             a.replace(m.capturedStart(0), m.capturedLength(0), h);
             return a;
         }},
        {"番地 as 番, 号 and の", [&](const Office &o) -> std::optional<QString> {
             static const QRegularExpression pair(QStringLiteral("([０-９]+)－([０-９]+)"));
             QString a = whole(o);
             const auto m = pair.match(a);
             if (!m.hasMatch())
                 return std::nullopt;
             const bool chome = a.left(m.capturedStart(0)).endsWith(u"丁目");
             a.replace(m.capturedStart(0), m.capturedLength(0),
                       chome ? m.captured(1) + u'番' + m.captured(2) + u'号'
                             : m.captured(1) + QStringLiteral("番地の") + m.captured(2));
             return a;
         }},
        {"no prefecture", [&](const Office &o) { return std::optional<QString>(o.city + o.town + o.rest); }},
        {"blanks between the parts", [&](const Office &o) {
             return std::optional<QString>(o.prefecture + u'　' + o.city + u' ' + o.town + u' ' + o.rest);
         }},
        {"no 郡", [&](const Office &o) -> std::optional<QString> {
             const qsizetype gun = o.city.indexOf(u'郡');
             if (gun <= 0 || !(o.city.endsWith(u'町') || o.city.endsWith(u'村')))
                 return std::nullopt;
             return o.prefecture + o.city.mid(gun + 1) + o.town + o.rest;
         }},
        {"大字 and 字 left out", [&](const Office &o) -> std::optional<QString> {
             QString t = o.town + o.rest;
             if (!t.contains(u'字'))
                 return std::nullopt;
             t.remove(QStringLiteral("大字")).remove(QStringLiteral("小字")).remove(u'字');
             return o.prefecture + o.city + t;
         }},
        {"大字 written", [&](const Office &o) -> std::optional<QString> {
             if (o.town.startsWith(u'大') || o.town.startsWith(u'字') || o.town.contains(u'町') || o.town.contains(u'丁'))
                 return std::nullopt;
             return o.prefecture + o.city + QStringLiteral("大字") + o.town + o.rest;
         }},
        {"ケ, ヶ and が", [&](const Office &o) -> std::optional<QString> {
             QString a = whole(o);
             if (a.contains(u'ケ'))
                 return a.replace(u'ケ', u'ヶ');
             if (a.contains(u'ヶ'))
                 return a.replace(u'ヶ', u'ケ');
             if (a.contains(u"が丘"))
                 return a.replace(QStringLiteral("が丘"), QStringLiteral("ケ丘"));
             return std::nullopt;
         }},
        {"old kanji forms", [&](const Office &o) -> std::optional<QString> {
             QString a = whole(o);
             bool changed = false;
             for (QChar &c : a) {
                 for (const Variant &v : KanjiVariants) {
                     if (c.unicode() == v.to) {
                         c = QChar(v.from);
                         changed = true;
                         break;
                     }
                 }
             }
             return changed ? std::optional<QString>(a) : std::nullopt;
         }},
        {"floor as 24F, B1", [&](const Office &o) -> std::optional<QString> {
             QString a = whole(o);
             const QString before = a;
             a.replace(basement, QStringLiteral("Ｂ\\1"));
             a.replace(floorNumber, QStringLiteral("\\1Ｆ"));
             return a == before ? std::nullopt : std::optional<QString>(a);
         }},
        {"a trailing note", [&](const Office &o) {
             return std::optional<QString>(whole(o) + QStringLiteral("（東京中央郵便局私書箱第１６号）"));
         }},
    };

    QString table_ = QStringLiteral("\n%1 %2 %3 %4 %5 %6\n")
                         .arg(QStringLiteral("way of writing"), -40)
                         .arg(QStringLiteral("addresses"), 9)
                         .arg(QStringLiteral("right"), 7)
                         .arg(QStringLiteral("undecided"), 9)
                         .arg(QStringLiteral("wrong"), 5)
                         .arg(QStringLiteral("missed"), 6);
    QStringList wrongs;
    for (const Way &way : ways) {
        Tally t;
        for (const Office &o : offices) {
            const auto a = way.write(o);
            if (!a)
                continue;
            const QStringList codes = matcher.match(*a);
            if (codes.isEmpty())
                ++t.missed;
            else if (codes == QStringList{o.expected})
                ++t.right;
            else if (codes.contains(o.expected)) {
                ++t.undecided;
                // PELLARIN_ADDRESS_LIST=1 lists them, for a closer look.
                if (qEnvironmentVariableIsSet("PELLARIN_ADDRESS_LIST"))
                    qInfo("undecided: %s: %s → %s, expected %s (%s)", way.name, qPrintable(*a),
                          qPrintable(codes.join(u',')), qPrintable(o.expected), qPrintable(o.why));
            }
            else {
                ++t.wrong;
                wrongs += QStringLiteral("%1: %2 → %3, expected %4 (%5)")
                              .arg(QLatin1StringView(way.name), *a, codes.join(u','), o.expected, o.why);
            }
        }
        table_ += QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                      .arg(QString::fromUtf8(way.name), -40)
                      .arg(t.total(), 9)
                      .arg(t.right, 7)
                      .arg(t.undecided, 9)
                      .arg(t.wrong, 5)
                      .arg(t.missed, 6);
    }
    qInfo("%s", qPrintable(table_));
    for (const QString &w : wrongs)
        qWarning("wrong: %s", qPrintable(w));
    QCOMPARE(wrongs.size(), 0);
}

QTEST_GUILESS_MAIN(TestOffices)
#include "test_offices.moc"

// The address matcher on the bundled data of all Japan: a table of
// addresses per rule, with the codes they must get and why; the fold and
// the notes on their own where a fault would hide behind the data; the CSV
// reader on RFC 4180's cases.

#include "common/samples.h"
#include "find/address/csv.h"
#include "find/address/matcher.h"
#include "find/address/normalize.h"
#include "find/address/notes.h"
#include "find/address/townfiles.h"

#include <QtTest>

using namespace address;

class TestAddress : public QObject
{
    Q_OBJECT
    TownTable m_table;
    std::optional<Matcher> m_matcher;

private Q_SLOTS:
    void initTestCase()
    {
        // Offices' files are listed too, as the settings list them: they add nothing.
        QVERIFY(addDataFiles(m_table, samples::dataFiles().mid(1)).empty());
        m_table.finish();
        QCOMPARE(m_table.cityCount(), 1892);  // every city of KEN_ALL.CSV, found from the records alone
        // Every record falls to a city, and every city has its own record (the city alone).
        qsizetype rows = 0;
        for (int c = 0; c < m_table.cityCount(); ++c) {
            rows += qsizetype(m_table.city(c).records.size());
            QVERIFY2(m_table.city(c).fallback >= 0, qPrintable(m_table.city(c).name.toString()));
        }
        QCOMPARE(rows, m_table.rows());
        m_matcher.emplace(m_table);
    }

    void rules_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("codes");
        const auto row = [](const char *why, const char *address, const char *codes) {
            QTest::newRow(why) << QString::fromUtf8(address) << QString::fromUtf8(codes);
        };
        // The issue's own three.
        row("as on a letter", "東京都千代田区千代田1-1", "100-0001");
        row("丁目 against （２０～２８丁目）", "札幌市中央区大通西20丁目", "064-0820");
        row("a floor of a high-rise", "千代田区丸の内1-11-1パシフィックセンチュリープレイス丸の内24階", "100-6224");

        // 丁目 ranges, in every writing.
        row("丁目 in （１～１９丁目）", "札幌市中央区大通西5丁目", "060-0042");
        row("丁目 in kanji", "札幌市中央区大通西二十丁目", "064-0820");
        row("丁目 as a hyphen, town of 丁目 rows only", "札幌市中央区大通西20-1-1", "064-0820");
        row("丁目 full-width with ー", "札幌市中央区大通西２０ー１ー１", "064-0820");
        row("丁目 not given: both rows", "札幌市中央区大通西", "060-0042,064-0820");
        row("丁目 no row has: the town's and the city's own", "札幌市中央区大通西30丁目", "060-0000,060-0042,064-0820");
        row("numerals in the town's name", "札幌市中央区北1条西5丁目", "060-0001");
        row("a town named 一丁目", "静岡県下田市1丁目5-3", "415-0021");

        // 番地 ranges and その他.
        row("番地 in （１～１３１番地）", "札幌市南区常盤100番地", "005-0865");
        row("番地 past it: その他", "札幌市南区常盤200", "005-0863");
        row("番地 not given", "札幌市南区常盤", "005-0863,005-0865");
        row("丁目 and 番 list （３丁目１８・２１番）", "新宿区戸山3丁目18番1号", "169-0052");
        row("another 丁目: その他", "新宿区戸山1丁目24-1", "162-0052");
        row("a 丁目-番-号 triple of the notes", "名古屋市中村区名駅1-1-8", "453-0002");
        row("not in the triples: その他", "名古屋市中村区名駅4丁目7番1号", "450-0002");

        row("a 番/号 range （２丁目１番１～２３号、２番）", "新宿区西早稲田2丁目1番5号", "162-0051");
        row("past the 号 range: その他", "新宿区西早稲田2丁目1番25号", "169-0051");
        row("the next item stays in 2丁目", "新宿区西早稲田2丁目2番1号", "162-0051");
        row("（丁目） against （大字）", "名古屋市守山区瀬古3丁目1725番地", "463-0068");

        // 小字 lists.
        row("小字 named", "高松市鶴市町台山123", "760-0093");
        row("小字 with a kanji numeral", "豊明市沓掛町五反田1", "470-1104");
        row("小字 after the 丁目", "札幌市白石区本通1丁目北3-37", "003-0027");
        row("小字 named with 字", "香川県高松市鶴市町字台山123", "760-0093");
        row("another 小字: その他", "高松市鶴市町坂下5", "761-8032");
        row("小字 not given: both", "高松市鶴市町2025-3", "760-0093,761-8032");

        // Buildings and floors; 次のビルを除く.
        row("the town, not the building", "千代田区丸の内1-1-1", "100-0005");
        row("floor as 24F", "千代田区丸の内1丁目11番1号 パシフィックセンチュリープレイス丸の内 24F", "100-6224");
        row("floor not given: 階層不明", "千代田区丸の内1-11-1パシフィックセンチュリープレイス丸の内", "100-6290");
        row("basement: 地階", "千代田区丸の内1-11-1パシフィックセンチュリープレイス丸の内B1", "100-6290");
        row("building right after the town", "千代田区丸の内パシフィックセンチュリープレイス丸の内24階", "100-6224");
        row("another building holding the name", "千代田区霞が関3丁目3-2新霞が関ビル5階", "100-0013");
        row("the building itself", "千代田区霞が関3-2-5霞が関ビル23階", "100-6023");
        row("a longer building name: both open", "千代田区霞が関3-2-5霞が関ビル別館2階", "100-0013,100-6002");

        // 以下に掲載がない場合, 一円, （番地）.
        row("town not listed: the city's own", "千代田区架空町1-1", "100-0000");
        row("a village 一円", "東京都利島村123", "100-0301");
        row("number right after the city （番地）", "長野県岡谷市123", "394-0091");
        row("丁目 or 番地 after the town （丁目）/（番地）", "越谷市越ケ谷3丁目1-1", "343-0813");
        row("番地 after the town", "越谷市越ケ谷123番地", "343-0024");

        row("a town named as a range of 地割", "岩手県九戸郡洋野町種市第23地割27", "028-7914");
        row("町 left out: that town and the city's own", "群馬県太田市大字東今泉875-1", "373-0000,373-0021");
        row("通 for 通り", "山口県周南市平和通1丁目10-2", "745-0015");

        // The longest town wins.
        row("longer town", "青森県弘前市新寺町新割町5", "036-8215");
        row("shorter town", "青森県弘前市新寺町5", "036-8214");
        row("介良乙, not 介良", "高知市介良乙3242", "781-5106");

        // Prefecture, 郡 and ward written or not.
        row("no prefecture, a city of two prefectures", "府中市府中町1", "183-0055,726-0005");
        row("no prefecture, the town tells", "府中市宮西町1-1", "183-0022");
        row("郡 left out", "北海道猿払村浅茅野台地1", "098-6102");
        row("short of listed names: they and the city's own", "北海道宗谷郡猿払村鬼志別", "098-6200,098-6231,098-6232,098-6233,098-6234");
        row("ward left out", "札幌市大通西5丁目", "060-0042");
        row("city alone: every code of it", "東京都利島村", "100-0301");

        // Spellings.
        row("ヶ for が", "千代田区霞ヶ関1-1-1", "100-0013");
        row("blanks between the parts", "東京都　千代田区 千代田 １－１", "100-0001");
        row("a postal code before it", "〒100-0001 東京都千代田区千代田1-1", "100-0001");
        row("a trailing note", "札幌市中央区大通西3丁目7番地（札幌中央郵便局私書箱第121号）", "060-0042");
        row("old kanji form", "京都府京都市北區紫野宮西町19-1", "603-8158");

        // Kyoto: street directions before the town or in brackets.
        row("street in brackets", "京都市北区紫野宮西町19-1（堀川通鞍馬口上ル）", "603-8158");
        row("street before the town decides", "京都市上京区今出川通寺町東入大宮町1", "602-0847");
        row("no street: both 大宮町", "京都市上京区大宮町1", "602-0847,602-8363");

        // No answer.
        row("no city", "どこか1-1", "");
        row("prefecture alone", "東京都", "");
        row("empty", "", "");
    }

    void rules()
    {
        QFETCH(QString, address);
        QFETCH(QString, codes);
        QCOMPARE(m_matcher->match(address).join(u','), codes);
    }

    // The fold on its own: both sides of every comparison go through it.
    void fold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("kanji numerals") << QStringLiteral("十二丁目二十八番二〇二") << QStringLiteral("12丁目28番202");
        QTest::newRow("numeral in a name") << QStringLiteral("千代田") << QStringLiteral("1000代田");
        QTest::newRow("dashes between digits") << QStringLiteral("6－1ー2‐3−4") << QStringLiteral("6-1-2-3-4");
        QTest::newRow("ー in kana stays") << QStringLiteral("センター1") << QStringLiteral("センター1");
        QTest::newRow("blank between digits") << QStringLiteral("1 2　3") << QStringLiteral("1-2-3");
        QTest::newRow("blanks elsewhere go") << QStringLiteral("東京都 千代田区") << QStringLiteral("東京都1000代田区");
        QTest::newRow("の between digits") << QStringLiteral("10の2") << QStringLiteral("10-2");
        QTest::newRow("ノ is の") << QStringLiteral("虎ノ門") << QStringLiteral("虎の門");
        QTest::newRow("字 goes") << QStringLiteral("常呂町字常呂大字X小字Y") << QStringLiteral("常呂町常呂XY");
        QTest::newRow("half-width kana") << QStringLiteral("ｶﾞｰﾃﾞﾝ") << QStringLiteral("ガーデン");
        QTest::newRow("kanji beside an arabic number")
            << QStringLiteral("10-1六本木") << QStringLiteral("10-1") + QChar(NumberBreak) + QStringLiteral("6本木");
    }

    void fold()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(address::fold(text), folded);
    }

    // Notes that must not be read as more than they say.
    void notes()
    {
        const auto kinds = [](const char *note) {
            QStringList k;
            for (const Item &i : parseNote(address::fold(QString::fromUtf8(note))).items)
                k += QString::number(int(i.kind)) + (i.excepting ? QStringLiteral("!") : QString());
            return k.join(u' ');
        };
        const QString numbers = QString::number(int(Item::Kind::Numbers));
        const QString unknown = QString::number(int(Item::Kind::Unknown));
        // A whole list of exceptions is not read.
        QCOMPARE(kinds("１１０－２、１１０－７、１１０－１０番地を除く"), unknown);
        // A bracket narrowing the item leaves it open.
        QCOMPARE(kinds("１丁目「１１を除く」"), numbers + u'!');
        QCOMPARE(kinds("第２地割「７０～１３６」～第４地割「３～１１」"), numbers + u'!');
        // "10番地の2、5": the bare 5 is not guessed to be 10番地の5 or 5番地.
        const QString list = QStringList{numbers, numbers, numbers, unknown}.join(u' ');
        QCOMPARE(kinds("１３、１４番地、１０番地の２、５"), list);
        // "2、3丁目": the bare 2 is a 丁目.
        const Note n = parseNote(address::fold(QStringLiteral("２、３丁目")));
        QCOMPARE(n.items.front().chome.size(), size_t(1));
        QCOMPARE(n.items.front().chome.front().lo, 2);
        QVERIFY(n.items.front().ban.empty());
    }

    void csv()
    {
        CsvReader r;
        r.feed("a,\"b,\"\"c\"\"\r\nd\",e\r\n");
        r.feed(",\n\"x\"");
        r.finish();
        const auto first = r.next();
        QVERIFY(first);
        QCOMPARE(first->fields.size(), size_t(3));
        QCOMPARE(first->value(1), QByteArray("b,\"c\"\r\nd"));
        QCOMPARE(first->lineEnd, QByteArray("\r\n"));
        QCOMPARE(first->line, 1);
        const auto second = r.next();
        QCOMPARE(second->fields.size(), size_t(2));  // "," is two empty fields
        QCOMPARE(second->line, 3);
        const auto third = r.next();
        QCOMPARE(third->value(0), QByteArray("x"));
        QCOMPARE(third->lineEnd, QByteArray());
        QVERIFY(!r.next());
        QVERIFY(r.error().isEmpty());

        for (const char *bad : {"a,\"b\nc\n", "a,b\"c\n", "a,\"b\"c\n", "a\0b\n"}) {
            CsvReader e;
            e.feed(QByteArrayView(bad, qsizetype(std::strlen(bad) + (bad[1] == '\0' ? 4 : 0))));
            e.finish();
            while (e.next()) {
            }
            QVERIFY2(!e.error().isEmpty(), bad);
            QCOMPARE(e.errorLine(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestAddress)
#include "test_address.moc"

// pellarin-find's own result order, checked against the search engine's.

#include "search/bytesearch.h"
#include "search/hitorder.h"

#include "fixtures.h"

#include <QRandomGenerator>
#include <QtTest>

// TestLookup checks two ways of getting a hit list against SearchIndex: sortHits reordering hits
// that are already known, and findInDataBytes scanning a file's raw bytes without building an
// index.
class TestLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Hits sorted by sortHits come in the order SearchIndex lists them, on
    // tables full of ties: numbers equal but for case, equal lines, texts
    // equal but for case, records too short to be found.
    void sortHitsAgreesWithTheEngine()
    {
        // A fixed seed makes every one of the 200 rounds reproducible, so a failing table can be
        // rebuilt exactly.
        QRandomGenerator rng(20260529);
        // The number set holds a and A, b and B, so many number fields differ only by case and
        // need the tie-breaking rules of the list order.
        const QString numberChars = QStringLiteral("01aAbB-ｱ");
        const QString textChars = QStringLiteral("xXyÄä町区 ");
        for (int round = 0; round < 200; ++round) {
            QStringList lines;
            const int n = 1 + int(rng.bounded(60));
            for (int i = 0; i < n; ++i) {
                QString line;
                // Lines are 6 to 15 characters long; those of 8 or fewer are made only of number
                // characters, so none of the three keys below can find them.
                const int length = 6 + int(rng.bounded(10));
                for (int c = 0; c < length; ++c) {
                    // The first 8 characters form the number field and the rest form the text, so
                    // each key character can only occur in the text part.
                    const QString &from = c < 8 ? numberChars : textChars;
                    line += from[int(rng.bounded(from.size()))];
                }
                lines += line;
                // About one line in four is appended twice, giving identical records that only
                // table order can separate.
                if (rng.bounded(4) == 0)
                    lines += line;  // an equal line
            }
            const RecordTable table = RecordTable::fromJoinedLines(lines);
            SearchIndex index;
            index.rebuild(table);
            // Each key has a case variant in the text set (X, Ä) except 町, so the sort must also
            // order texts that are equal but for case.
            for (const QString &key : {QStringLiteral("x"), QStringLiteral("町"), QStringLiteral("ä")}) {
                const HitList engine = index.search(key).hits;
                HitList mine = engine;
                // Reversing the engine's list gives sortHits input in the opposite order; with 0
                // or 1 hits the reversal changes nothing and the row passes trivially.
                std::reverse(mine.begin(), mine.end());
                // sortHits reorders in place using only the table, and must reproduce the engine's
                // order element for element, including among equal lines.
                sortHits(table, mine);
                QCOMPARE(mine, engine);
            }
        }
    }

    // The exact search on a file's bytes finds what the loader and the engine
    // find on the whole table, in the same order.
    void byteSearchAgreesWithTheEngine_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("file");
        // Text rows get the shared header line prepended and are encoded with fixtures::cp932,
        // which gives the bytes the loader reads.
        const auto file = [](const QString &rest) { return fixtures::cp932(QStringLiteral("QUENTAR@V2\r\n") + rest); };
        // Raw bytes rather than file(), shared by the two rows that follow.
        const QByteArray dup = QByteArrayLiteral("QUENTAR@V2\r\n\\X\r\n111-1111\xfb\xfc\x93\x63\r\n111-"
                                                 "1112\xee\xe0\x93\x63\r\n111-1113\x8d\x82\x93\x63\r\n");
        QTest::newRow("plain") << QStringLiteral("千代田")
                               << file(QStringLiteral("\\東京都\r\n100-0002千代田区\r\n100-0001千代田\r\n"));
        QTest::newRow("trail byte: ソ holds 0x5C")
            << QStringLiteral("\\") << file(QStringLiteral("\\\r\n111-1111ソ\r\n111-1112a\\b\r\n"));
        // Raw bytes hold a run that matches the key's bytes only across a character boundary; both
        // searches must agree on it.
        QTest::newRow("byte match across two characters")
            << QStringLiteral("\u30bd") << QByteArray("QUENTAR@V2\r\n\\\r\n111-1111\x81\x83\x5c\r\n");
        QTest::newRow("key in the section")
            << QStringLiteral("都") << file(QStringLiteral("\\東京都\r\n100-0001千代田\r\n100-000\r\n"));
        // The key spans the end of the section line and the start of a record's own text, so the
        // byte search has to match whatever the engine does with joined lines.
        QTest::newRow("key across section and own text")
            << QStringLiteral("京都千") << file(QStringLiteral("\\東京都\r\n100-0001千代田\r\n100-0002代田\r\n"));
        QTest::newRow("髙: two byte sequences") << QStringLiteral("髙田") << dup;
        QTest::newRow("only duplicated characters") << QStringLiteral("髙") << dup;
        // Covers a preamble line before the section line, a line starting with ';', records of 8
        // and 9 characters, and a record with blanks around it.
        QTest::newRow("records too short, comments, preamble")
            << QStringLiteral("a")
            << file(QStringLiteral("12345678a\r\n\\\r\n12345678a\r\n1234567a\r\n;2345678a\r\n  12345678ab  \r\n"));
        QTest::newRow("joined line of 9: no text")
            << QStringLiteral("a") << file(QStringLiteral("\\\r\n12345678a\r\n12345678aa\r\n"));
        // The header ends with a bare CR, and the records hold LF and CR alone, so both paths must
        // split lines the same way.
        QTest::newRow("LF inside a line, CR alone")
            << QStringLiteral("b\nc") << QByteArray("QUENTAR@V2\r\\\r\n12345678ab\nc\r12345678b\n\rc\r\n");
        QTest::newRow("malformed bytes") << QStringLiteral(
            "x") << QByteArray("QUENTAR@V2\r\n\\\x81\r\n12345678\x80x\x81\r\n12345678x\xfd\r\n");
        QTest::newRow("key with U+FFFD") << QStringLiteral("\ufffdx")
                                         << QByteArray("QUENTAR@V2\r\n\\\r\n12345678\x80x\r\n");
        QTest::newRow("blank at the key's end")
            << QStringLiteral("a ") << file(QStringLiteral("\\\r\n12345678a b\r\n"));
        // The header has a trailing blank; with this row and the next, the FileOutcome check at
        // the bottom matters as much as the hit list.
        QTest::newRow("wrong header") << QStringLiteral("a") << QByteArray("QUENTAR@V2 \r\n\\\r\n12345678ab\r\n");
        QTest::newRow("no section line") << QStringLiteral("a") << QByteArray("QUENTAR@V2\r\n12345678ab\r\n");
    }
    void byteSearchAgreesWithTheEngine()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, file);
        RecordTable all;
        // The outcome of loading the whole file is what findInDataBytes must also report (see the
        // QCOMPARE below).
        const FileOutcome loaded = ReadDataBytes(file, all);
        SearchIndex index;
        index.rebuild(all);
        QStringList expected;
        // Hits are 1-based record numbers in `all`; turning them into joined lines lets this list
        // be compared with one built from a different table.
        for (const std::uint32_t i : index.search(key).hits)
            expected += all.joinedLine(i).toString();

        RecordTable found;
        // findInDataBytes fills `found` with the matching records only, so its record numbers
        // start at 1 independently of `all`.
        QCOMPARE(findInDataBytes(file, ByteKey(key), found), loaded);
        HitList hits;
        // Every record in `found` is a hit, so all numbers 1 to DataCount go to sortHits to be put
        // in list order.
        for (qsizetype i = 1; i <= found.DataCount(); ++i)
            hits.push_back(std::uint32_t(i));
        sortHits(found, hits);
        QStringList got;
        for (const std::uint32_t i : hits)
            got += found.joinedLine(i).toString();
        // Comparing texts rather than numbers makes equal lines from different records
        // interchangeable, while their count and place must still agree.
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TestLookup)
#include "test_lookup.moc"

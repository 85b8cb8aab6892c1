// pellarin-find's own lookups checked against the search engine: the list
// order of its hits and UTF-8 result lines, its search on a file's bytes, its
// decoding table.

#include "search/listorder.h"
#include "tools/find/bytesearch.h"
#include "tools/find/cp932utf8.h"
#include "tools/find/resultlines.h"

#include "common/resultbytes.h"
#include "fixtures.h"

#include <QRandomGenerator>
#include <QtTest>

class TestLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Hits sorted by ListOrder::sortRecords, and as UTF-8 result lines by
    // ResultLines, come in the order SearchIndex lists them, on tables full
    // of ties: numbers equal but for case, equal lines, texts equal but for
    // case, records too short to be found.
    void listOrderAgreesWithTheEngine()
    {
        QRandomGenerator rng(20260529);
        const QString wideNumberChars = QStringLiteral("01aAbB-ｱ");
        const QString plainNumberChars = QStringLiteral("01aAbB-");
        const QString textChars = QStringLiteral("xXyÄä町区 ");
        for (int round = 0; round < 400; ++round) {
            // Every other round, numbers of ASCII alone: the sort keys decide.
            const QString &numberChars = round % 2 ? plainNumberChars : wideNumberChars;
            QStringList lines;
            const int n = 1 + int(rng.bounded(60));
            for (int i = 0; i < n; ++i) {
                QString line;
                const int length = 6 + int(rng.bounded(10));
                for (int c = 0; c < length; ++c) {
                    const QString &from = c < 8 ? numberChars : textChars;
                    line += from[int(rng.bounded(from.size()))];
                }
                lines += line;
                if (rng.bounded(4) == 0)
                    lines += line;  // an equal line
                if (rng.bounded(4) == 0) {
                    // One equal but for case: only the exact order tells them apart.
                    QString other = line;
                    for (QChar &c : other)
                        c = c.isUpper() ? c.toLower() : c.toUpper();
                    lines.insert(rng.bounded(lines.size() + 1), other);
                }
            }
            const RecordTable table = RecordTable::fromJoinedLines(lines);
            SearchIndex index;
            index.rebuild(table);
            for (const QString &key : {QStringLiteral("x"), QStringLiteral("町"), QStringLiteral("ä")}) {
                const HitList engine = index.search(key).hits;
                HitList mine = engine;
                std::reverse(mine.begin(), mine.end());
                ListOrder::sortRecords(table, mine);
                QCOMPARE(mine, engine);

                // The same hits as UTF-8 result lines, appended in table order.
                HitList inTableOrder = engine;
                std::sort(inTableOrder.begin(), inTableOrder.end());
                // Also split in two at some point, each part sorted on its
                // own and the two merged.
                ResultLines lines, earlier, later;
                const size_t split = rng.bounded(quint32(inTableOrder.size() + 1));
                for (size_t k = 0; k < inTableOrder.size(); ++k) {
                    const std::uint32_t i = inTableOrder[k];
                    lines.append(table.DataNums(i), {}, table.DataTexts(i));
                    (k < split ? earlier : later).append(table.DataNums(i), {}, table.DataTexts(i));
                }
                lines.sort();
                earlier.sort();
                later.sort();
                QByteArray expected;
                for (const std::uint32_t i : engine)
                    expected += resultLine(table, i).toUtf8() + '\n';
                QCOMPARE(resultbytes::inOrder({&lines}), expected);
                QCOMPARE(resultbytes::inOrder({&earlier, &later}), expected);
            }
        }
    }

    // The exact search on a file's bytes finds what the loader and the engine
    // find on the whole table, in the same order.
    void byteSearchAgreesWithTheEngine_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("file");
        const auto file = [](const QString &rest) { return fixtures::cp932(QStringLiteral("QUENTAR@V2\r\n") + rest); };
        const QByteArray dup = QByteArrayLiteral("QUENTAR@V2\r\n\\X\r\n111-1111\xfb\xfc\x93\x63\r\n111-"
                                                 "1112\xee\xe0\x93\x63\r\n111-1113\x8d\x82\x93\x63\r\n");
        QTest::newRow("plain") << QStringLiteral("千代田")
                               << file(QStringLiteral("\\東京都\r\n100-0002千代田区\r\n100-0001千代田\r\n"));
        QTest::newRow("trail byte: ソ holds 0x5C")
            << QStringLiteral("\\") << file(QStringLiteral("\\\r\n111-1111ソ\r\n111-1112a\\b\r\n"));
        QTest::newRow("byte match across two characters")
            << QStringLiteral("\u30bd") << QByteArray("QUENTAR@V2\r\n\\\r\n111-1111\x81\x83\x5c\r\n");
        QTest::newRow("key in the section")
            << QStringLiteral("都") << file(QStringLiteral("\\東京都\r\n100-0001千代田\r\n100-000\r\n"));
        QTest::newRow("key across section and own text")
            << QStringLiteral("京都千") << file(QStringLiteral("\\東京都\r\n100-0001千代田\r\n100-0002代田\r\n"));
        QTest::newRow("髙: two byte sequences") << QStringLiteral("髙田") << dup;
        QTest::newRow("only duplicated characters") << QStringLiteral("髙") << dup;
        QTest::newRow("records too short, comments, preamble")
            << QStringLiteral("a")
            << file(QStringLiteral("12345678a\r\n\\\r\n12345678a\r\n1234567a\r\n;2345678a\r\n  12345678ab  \r\n"));
        QTest::newRow("joined line of 9: no text")
            << QStringLiteral("a") << file(QStringLiteral("\\\r\n12345678a\r\n12345678aa\r\n"));
        QTest::newRow("LF inside a line, CR alone")
            << QStringLiteral("b\nc") << QByteArray("QUENTAR@V2\r\\\r\n12345678ab\nc\r12345678b\n\rc\r\n");
        QTest::newRow("malformed bytes") << QStringLiteral(
            "x") << QByteArray("QUENTAR@V2\r\n\\\x81\r\n12345678\x80x\x81\r\n12345678x\xfd\r\n");
        QTest::newRow("key with U+FFFD") << QStringLiteral("\ufffdx")
                                         << QByteArray("QUENTAR@V2\r\n\\\r\n12345678\x80x\r\n");
        QTest::newRow("blank at the key's end")
            << QStringLiteral("a ") << file(QStringLiteral("\\\r\n12345678a b\r\n"));
        QTest::newRow("wrong header") << QStringLiteral("a") << QByteArray("QUENTAR@V2 \r\n\\\r\n12345678ab\r\n");
        QTest::newRow("no section line") << QStringLiteral("a") << QByteArray("QUENTAR@V2\r\n12345678ab\r\n");
        QTest::newRow("repeated lines: hits, misses, malformed, among others")
            << QStringLiteral("x")
            << QByteArray("QUENTAR@V2\r\n\\\r\n22222222x1\r\n11111111y\x80x\r\n11111111x\r\n22222222x1\r\n"
                          "11111111y\x80x\r\n11111111Xx\r\n11111111x\r\n11111111x \r\n22222222x1\r\n");
        QTest::newRow("LF line ends") << QStringLiteral("千代田")
                                      << fixtures::cp932(QStringLiteral(
                                             "QUENTAR@V2\n;x\n  \\東京都\n100-0001千代田 \n100-0002千代田区\r"));
        QTest::newRow("LF after the header of a CR file")
            << QStringLiteral("b") << QByteArray("QUENTAR@V2\n\\\r\n12345678ab\r\n");
    }
    void byteSearchAgreesWithTheEngine()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, file);
        FileOutcome loaded, scanned;
        const QByteArray expected = resultbytes::byEngine(file, key, loaded);
        QCOMPARE(resultbytes::byBytes(file, key, scanned), expected);
        QCOMPARE(scanned, loaded);
    }

    // The table decoder straight to UTF-8 against the loader's decoder, on
    // every sequence of one and of two bytes: equal where it decodes, and it
    // declines exactly where the loader makes U+FFFD.
    void utf8TableAgreesWithTheLoader()
    {
        QByteArray utf8;
        const auto check = [&](QByteArrayView bytes) {
            const QString loaded = decodeDataText(bytes);
            const bool decoded = Cp932Utf8::decodeWellFormed(bytes, utf8);
            if (decoded != !loaded.contains(u'\xfffd') || (decoded && utf8 != loaded.toUtf8()))
                QFAIL(qPrintable(QStringLiteral("bytes %1: %2 vs %3")
                                     .arg(QString::fromLatin1(bytes.toByteArray().toHex()),
                                          QString::fromLatin1(utf8.toHex()),
                                          QString::fromLatin1(loaded.toUtf8().toHex()))));
        };
        char bytes[2];
        for (int a = 0; a < 0x100; ++a) {
            bytes[0] = char(a);
            check(QByteArrayView(bytes, 1));
            for (int b = 0; b < 0x100; ++b) {
                bytes[1] = char(b);
                check(QByteArrayView(bytes, 2));
            }
        }
        // Longer runs, mostly of two-byte characters, which are taken two at
        // a time: with single bytes, bad pairs and a lead byte at the end mixed in.
        QRandomGenerator random(11);
        for (int n = 0; n < 100000; ++n) {
            QByteArray run;
            const int length = int(random.bounded(3, 14));
            while (run.size() < length) {
                const quint32 kind = random.bounded(10u);
                if (kind < 7) {
                    run += char(random.bounded(0x81, 0xa0) | (random.bounded(2u) ? 0x60 : 0));
                    run += char(random.bounded(0x40, 0xfd));
                } else {
                    run += char(random.bounded(0x100));
                }
            }
            check(run);
        }
    }
};

QTEST_GUILESS_MAIN(TestLookup)
#include "test_lookup.moc"

// pellarin-find's own result order, checked against the search engine's.

#include "search/hitorder.h"

#include <QRandomGenerator>
#include <QtTest>

class TestLookup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Hits sorted by sortHits come in the order SearchIndex lists them, on
    // tables full of ties: numbers equal but for case, equal lines, texts
    // equal but for case, records too short to be found.
    void sortHitsAgreesWithTheEngine()
    {
        QRandomGenerator rng(20260529);
        const QString numberChars = QStringLiteral("01aAbB-ｱ");
        const QString textChars = QStringLiteral("xXyÄä町区 ");
        for (int round = 0; round < 200; ++round) {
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
            }
            const RecordTable table = RecordTable::fromJoinedLines(lines);
            SearchIndex index;
            index.rebuild(table);
            for (const QString key : {QStringLiteral("x"), QStringLiteral("町"), QStringLiteral("ä")}) {
                const HitList engine = index.search(key).hits;
                HitList mine = engine;
                std::reverse(mine.begin(), mine.end());
                sortHits(table, mine);
                QCOMPARE(mine, engine);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestLookup)
#include "test_lookup.moc"

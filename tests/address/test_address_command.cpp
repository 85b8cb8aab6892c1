// pellarin-find -a from the outside: output, status, streaming, CSV both
// ways, and what hostile input does.

#include "common/process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using testprocess::Run;

// Both paths come from build definitions, and every run through find() reads the data under Data.
const QString Find = QStringLiteral(PELLARIN_FIND);
const QString Data = QStringLiteral(PELLARIN_SAMPLES_DIR);

// The program is run as "-a --data=<Data>" followed by the given arguments; the two prepends go in
// reverse order so that -a ends up first, for example find({"x"}) runs "-a --data=<Data> x". The
// input bytes are passed as the last argument of testprocess::run.
Run find(QStringList args, const QByteArray &input = {})
{
    args.prepend(QStringLiteral("--data=") + Data);
    args.prepend(QStringLiteral("-a"));
    return testprocess::run(Find, args, 120000, {}, {}, input);
}

// The marker "(missing)" makes a failed comparison show that the file could not be opened, rather
// than comparing against empty bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

}  // namespace

class TestAddressCommand : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // The test is aborted with qFatal when the file cannot be opened. Writing an existing name
    // replaces its contents, and the full path is returned so it can be passed straight to the
    // program.
    QString write(const char *name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", name);
        f.write(bytes);
        return f.fileName();
    }

private Q_SLOTS:
    // Each row gives the arguments, the standard input, the exit status and the whole standard
    // output. The rows show each answer as the codes joined by commas, a tab, then the address as
    // written. The status is 1 when any address has several codes or none.
    void answers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::newRow("the issue's three")
            << QStringList{QStringLiteral("東京都千代田区千代田1-1"), QStringLiteral("札幌市中央区大通西20丁目"),
                           QStringLiteral("千代田区丸の内1-11-1パシフィックセンチュリープレイス丸の内24階")}
            << QByteArray() << 0
            << QStringLiteral("100-0001\t東京都千代田区千代田1-1\n064-0820\t札幌市中央区大通西20丁目\n"
                              "100-6224\t千代田区丸の内1-11-1パシフィックセンチュリープレイス丸の内24階\n");
        QTest::newRow("several codes: 1") << QStringList{QStringLiteral("府中市府中町1")} << QByteArray() << 1
                                          << QStringLiteral("183-0055,726-0005\t府中市府中町1\n");
        QTest::newRow("no code: 1") << QStringList{QStringLiteral("どこか")} << QByteArray() << 1
                                    << QStringLiteral("\tどこか\n");
        // The BOM is dropped and CR LF ends a line. The blank line is answered as a lone tab, and
        // the last line is answered even though it has no line break.
        QTest::newRow("lines of standard input, CR LF and BOM, blank lines pass")
            << QStringList() << QByteArray("\xef\xbb\xbf東京都千代田区千代田1-1\r\n\n札幌市中央区大通西5丁目") << 0
            << QStringLiteral("100-0001\t東京都千代田区千代田1-1\n\t\n060-0042\t札幌市中央区大通西5丁目\n");
    }

    // Standard error must be empty in every row, including those ending with status 1.
    void answers()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        QFETCH(QString, out);
        const Run r = find(args, input);
        QCOMPARE(r.out, out);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, code);
    }

    // The first answer comes while standard input is still open.
    void streams()
    {
        // Standard input is left open while the first line is written, so the answer can only
        // arrive if the program writes it before the input ends.
        QProcess p;
        p.start(Find, {QStringLiteral("-a"), QStringLiteral("--data=") + Data});
        QVERIFY(p.waitForStarted());
        p.write(QStringLiteral("東京都千代田区千代田1-1\n").toUtf8());
        QByteArray got;
        // The loop polls at most 100 times with 200 ms waits, about 20 seconds in all, and stops
        // at the first line break.
        for (int i = 0; i < 100 && !got.contains('\n'); ++i) {
            p.waitForReadyRead(200);
            got += p.readAllStandardOutput();
        }
        QCOMPARE(QString::fromUtf8(got), QStringLiteral("100-0001\t東京都千代田区千代田1-1\n"));
        // Only closing the write channel ends the input, which lets the program finish with status
        // 0.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
    }

    // Every row must end with status 2. out holds what is written before the failure, here the
    // first good line's answer. An empty err marks a row that is checked only by a substring.
    void hostile_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QByteArray first = QStringLiteral("東京都千代田区千代田1-1\n").toUtf8();
        QTest::newRow("invalid UTF-8") << QStringList() << first + "a\xff\xfe\n" << QStringLiteral("100-0001\t東京都千代田区千代田1-1\n")
                                       << QStringLiteral("pellarin-find: (standard input):2: not UTF-8\n");
        QTest::newRow("NUL") << QStringList() << first + QByteArray("a\0b\n", 4)
                             << QStringLiteral("100-0001\t東京都千代田区千代田1-1\n")
                             << QStringLiteral("pellarin-find: (standard input):2: NUL byte\n");
        QTest::newRow("a 100 MB line") << QStringList() << first + QByteArray(100 << 20, 'x')
                                       << QStringLiteral("100-0001\t東京都千代田区千代田1-1\n")
                                       << QStringLiteral("pellarin-find: (standard input):2: a line longer than 1 MiB\n");
        QTest::newRow("CSV quote not closed")
            << QStringList{QStringLiteral("--csv"), QStringLiteral("--column=1")}
            << QByteArray("住所\n\"東京都千代田区千代田1-1\n") << QStringLiteral("住所,郵便番号\n")
            << QStringLiteral("pellarin-find: (standard input):2: a quoted field is not closed by the end of the input\n");
        QTest::newRow("CSV neither UTF-8 nor Shift-JIS, past the start")
            << QStringList{QStringLiteral("--csv"), QStringLiteral("--column=1")}
            << QByteArray("住所\n") + QByteArray(70000, 'a') + "\n\xff\xff\n" << QString() << QString();
    }

    void hostile()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run r = find(args, input);
        QCOMPARE(r.code, 2);
        if (!err.isEmpty()) {
            QCOMPARE(r.err, err);
            QCOMPARE(r.out, out);
        } else {
            QVERIFY(r.err.contains(QStringLiteral(":3: not UTF-8")));
        }

        // With -o, the file is not touched.
        const QString kept = write("kept.txt", "as it was\n");
        // With -o the output file must keep its old contents, and no other file may be left in
        // m_dir. m_dir is shared by all rows, and write() resets kept.txt each time.
        const Run o = find(args + QStringList{QStringLiteral("-o"), kept}, input);
        QCOMPARE(o.code, 2);
        QCOMPARE(readAll(kept), QByteArray("as it was\n"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.txt")});
    }

    // A spreadsheet's list, both encodings, written back field for field.
    void csvRoundTrip()
    {
        // The rows cover a quoted comma, a CR LF inside quotes, doubled quotes and a short row
        // (田中) with only one field.
        const QString utf8 = QStringLiteral(
            "名前,住所,メモ\r\n"
            "\"山田, 太郎\",東京都千代田区千代田1-1,\"2行の\r\nメモ\"\r\n"
            "鈴木,\"札幌市中央区大通西5丁目\",\r\n"
            "佐藤,府中市府中町1,\"a \"\"quote\"\"\"\r\n"
            "田中\r\n");
        // The code column is inserted right after the address column. Quoting is kept as in the
        // input, a code list with a comma is quoted, and the short row gets an empty address and
        // an empty code but no メモ field.
        const QString expected = QStringLiteral(
            "名前,住所,郵便番号,メモ\r\n"
            "\"山田, 太郎\",東京都千代田区千代田1-1,100-0001,\"2行の\r\nメモ\"\r\n"
            "鈴木,\"札幌市中央区大通西5丁目\",060-0042,\r\n"
            "佐藤,府中市府中町1,\"183-0055,726-0005\",\"a \"\"quote\"\"\"\r\n"
            "田中,,\r\n");
        const QByteArray bom("\xef\xbb\xbf");

        // UTF-8 with a BOM, the column by its header's name.
        const QString in = write("list.csv", bom + utf8.toUtf8());
        const QString out = path("with_codes.csv");
        Run r = find({QStringLiteral("--csv"), QStringLiteral("--column"), QStringLiteral("住所"), QStringLiteral("-o"),
                      out, in});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 1);  // 府中市 has two
        // The BOM of the input is written back at the start of the output.
        QCOMPARE(readAll(out), bom + expected.toUtf8());

        // Shift-JIS as a spreadsheet saves it, the column by number, no BOM.
        QStringEncoder sjis("windows-31j");
        const QString sjisIn = write("list-sjis.csv", sjis.encode(utf8));
        r = find({QStringLiteral("--csv"), QStringLiteral("--column=2"), QStringLiteral("-o"), out, sjisIn});
        QCOMPARE(r.code, 1);
        QCOMPARE(readAll(out), QByteArray(sjis.encode(expected)));

        // Without --column, the header 住所 names it; prefecture, city and town in columns of their own.
        const QString parts = write("parts.csv", QStringLiteral("都道府県,市区町村,番地\n東京都,千代田区,千代田1-1\n").toUtf8());
        // The three columns are read as one address, and the code is inserted after the last of
        // them.
        r = find({QStringLiteral("--csv"), QStringLiteral("--column=1,2,3"), parts});
        QCOMPARE(r.out, QStringLiteral("都道府県,市区町村,番地,郵便番号\n東京都,千代田区,千代田1-1,100-0001\n"));
        QCOMPARE(r.code, 0);  // a header told by its look is no address without a code
        r = find({QStringLiteral("--csv"), parts});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("--column")));
    }

    void usage()
    {
        // --csv without -a is a usage error, and so is a missing data file. The error for the
        // missing file carries the system's error text.
        Run r = testprocess::run(Find, {QStringLiteral("--csv"), QStringLiteral("x")}, 60000);
        QCOMPARE(r.code, 2);
        r = find({QStringLiteral("--data=") + path("missing.qnr"), QStringLiteral("x")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("missing.qnr: No such file or directory")));
        r = testprocess::run(Find, {QStringLiteral("--help")}, 60000);
        QVERIFY(r.out.contains(QStringLiteral("--address")));
    }
};

QTEST_GUILESS_MAIN(TestAddressCommand)
#include "test_address_command.moc"

// pellarin-find from the outside: output, standard error and exit codes.

#include "common/process.h"
#include "fixtures.h"

#include "data/datafile.h"
#include "search/searchengine.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
using testprocess::Run;

using Env = QMap<QString, QString>;

// One run of the program: its arguments, environment entries laid over the caller's environment,
// the bytes fed to its standard input, and an optional shell command. When shell is set, args is
// ignored.
struct Call {
    QStringList args;
    Env env;
    QByteArray input;
    QString shell;  // when set: run by /bin/sh -c, with PELLARIN_FIND set
};

// Builds the environment in three layers: the system environment without NO_COLOR, then the call's
// own entries, then PELLARIN_FIND. It then runs either the program itself with c.args or /bin/sh
// -c with the command line. Both paths pass the same 120000 limit and the same standard input.
Run find(const Call &c)
{
    // Start from the caller's environment but drop NO_COLOR, so a developer's setting cannot turn
    // highlighting off in the colour tests. A row that needs NO_COLOR puts it back through c.env,
    // because those entries are inserted after the removal.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("NO_COLOR"));
    for (auto i = c.env.cbegin(); i != c.env.cend(); ++i)
        env.insert(i.key(), i.value());
    // This is inserted after c.env, so a call cannot override it. Shell commands refer to the
    // program as "$PELLARIN_FIND" and depend on this entry.
    env.insert(QStringLiteral("PELLARIN_FIND"), QStringLiteral(PELLARIN_FIND));
    if (c.shell.isEmpty())
        return testprocess::run(QStringLiteral(PELLARIN_FIND), c.args, 120000, {}, env, c.input);
    return testprocess::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c.shell}, 120000, {}, env, c.input);
}

Run find(const QStringList &args)
{
    // Shorthand for a direct run with no extra environment, no standard input and no shell.
    return find(Call{args, {}, {}, {}});
}

// Line the program writes on standard error when a search has no hits. search() expects it just
// before the status line.
const QString NotFound = QStringLiteral("見つかりませんでした");
// Last line on standard error after a search. For example, status(5) is the expected line after
// the five hits of the "through the section" row.
QString status(int n)
{
    return QStringLiteral("検索終了  %1件").arg(n);
}
}  // namespace

// Every test reads the data files that initTestCase writes once into m_dir. A few tests add files
// of their own to the same directory. QTemporaryDir removes them all when the object is destroyed.
class TestFind : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Paths of the shared fixture files. m_a has a section and five records, m_b has no section,
    // m_loose holds variant spellings, and m_written holds numbers and digits as people write
    // them.
    QString m_a, m_b, m_loose, m_written;

    // Full path of a file in the temporary directory, used for the files that single tests write.
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        // The third argument is the section text, which output prints ahead of each record's text.
        // "100-0000" has no text of its own, so only a key in the section can find it. The ABC and
        // abc records differ only in case, so their relative order can be checked.
        m_a = fixtures::writeDataFile(m_dir.path(), QStringLiteral("a.qnr"), QStringLiteral("東京都千代田区"),
                                      {QStringLiteral("100-0001千代田"), QStringLiteral("100-0000"),
                                       QStringLiteral("ABC-0001 x y"), QStringLiteral("abc-0001X"),
                                       QStringLiteral("100-0002千代田千代田")});
        // An empty section, so hits here come from the record text alone. "0600001" is a
        // 7-character record without a hyphen. The numbers tests use it to show that a stored
        // field like this is not matched as a number.
        m_b = fixtures::writeDataFile(m_dir.path(), QStringLiteral("b.qnr"), QString(),
                                      {QStringLiteral("060-0000北海道"), QStringLiteral("0600001")});
        // Each record spells a name in a form that a loose key written differently must still
        // find. Examples are が/ケ/ヶ, 龍/竜, 澤/沢, 髙/高, half-width and full-width kana, digits, and an
        // ideographic space.
        m_loose = fixtures::writeDataFile(m_dir.path(), QStringLiteral("loose.qnr"), QStringLiteral("県"),
                                          {QStringLiteral("100-0013霞が関"), QStringLiteral("350-1103霞ケ関東"),
                                           QStringLiteral("301-0000龍ケ崎市"), QStringLiteral("028-7901種市第８地割"),
                                           QStringLiteral("111-1111梅澤"), QStringLiteral("222-2222髙田　町"),
                                           QStringLiteral("333-3333ｶﾞｰﾃﾞﾝＡ２"), QStringLiteral("444-4444竜宮城"),
                                           QStringLiteral("555-5555霞関"), QStringLiteral("666-6666第１２３")});
        // "番地１００" puts full-width digits in a record's text, so a full-width key like "１００" finds
        // 900-1000 as text even though no number matches.
        m_written
            = fixtures::writeDataFile(m_dir.path(), QStringLiteral("written.qnr"), QString(),
                                      {QStringLiteral("530-0001大阪府梅田"), QStringLiteral("900-1000番地１００")});
    }

    // ---- the exact search, as the window has it ----------------------------

    void search_data()
    {
        // Each row gives the key arguments, the exit code (0 for hits, 1 for none), the exact
        // standard output and the expected status line.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("status");
        const QString sec = QStringLiteral("東京都千代田区");
        // "千代田千" occurs only where the text "千代田千代田" follows the section, so only 100-0002 is
        // printed.
        QTest::newRow("hits, sorted") << QStringList{QStringLiteral("千代田千")} << 0
                                      << QStringLiteral("100-0002\t") + sec + QStringLiteral("千代田千代田\n")
                                      << status(1);
        // "千代田" is in the section of every record, so all five are printed. This includes
        // 100-0000, whose own text is empty. The order is numbers first, then ABC before abc.
        QTest::newRow("through the section") << QStringList{QStringLiteral("千代田")} << 0
                                             << QStringLiteral("100-0000\t") + sec + u'\n'
                + QStringLiteral("100-0001\t") + sec + QStringLiteral("千代田\n") + QStringLiteral("100-0002\t") + sec
                + QStringLiteral("千代田千代田\n") + QStringLiteral("ABC-0001\t") + sec + QStringLiteral(" x y\n")
                + QStringLiteral("abc-0001\t") + sec + QStringLiteral("X\n")
                                             << status(5);
        // An empty or blank key, or one with a blank at either end, is no error. It gives exit
        // code 1, the not-found line and a zero count, just like a key without hits.
        QTest::newRow("empty key") << QStringList{QString()} << 1 << QString() << status(0);
        QTest::newRow("blank key") << QStringList{QStringLiteral("  ")} << 1 << QString() << status(0);
        QTest::newRow("leading blank") << QStringList{QStringLiteral(" x")} << 1 << QString() << status(0);
        QTest::newRow("trailing blank") << QStringList{QStringLiteral("x ")} << 1 << QString() << status(0);
        // A blank inside the key is kept and matched literally, so only " x y" matches.
        QTest::newRow("inner blank") << QStringList{QStringLiteral("x y")} << 0
                                     << QStringLiteral("ABC-0001\t") + sec + QStringLiteral(" x y\n") << status(1);
        // A key may span the section and the record text. This one is a prefix of both 100-0001
        // and 100-0002.
        QTest::newRow("whole text") << QStringList{sec + QStringLiteral("千代田")} << 0
                                    << QStringLiteral("100-0001\t") + sec + QStringLiteral("千代田\n")
                + QStringLiteral("100-0002\t") + sec + QStringLiteral("千代田千代田\n")
                                    << status(2);
        // One character more than the longest section plus text leaves nothing to match.
        QTest::newRow("one longer") << QStringList{sec + QStringLiteral("千代田千代田x")} << 1 << QString()
                                    << status(0);
        // The key ends in upper-case X. It finds the record stored with that X, and only that
        // record.
        QTest::newRow("case: upper and lower numbers")
            << QStringList{sec + QStringLiteral("X")} << 0 << QStringLiteral("abc-0001\t") + sec + QStringLiteral("X\n")
            << status(1);
        // After "--", "-0" is the key and not an option. No record contains it, so the exit code
        // is 1.
        QTest::newRow("key after --") << QStringList{QStringLiteral("--"), QStringLiteral("-0")} << 1 << QString()
                                      << status(0);
        // An option after the key is still taken as an option, so -t does not become a second key
        // or a file.
        QTest::newRow("options after the key")
            << QStringList{QStringLiteral("千代田千"), QStringLiteral("-t")} << 0
            << QStringLiteral("100-0002\t") + sec + QStringLiteral("千代田千代田\n") << status(1);
    }
    void search()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, status);
        // The data file goes last, after any options, so rows can also check how options are read
        // when they come after the key.
        const Run r = find(args + QStringList{m_a});
        QCOMPARE(r.code, code);
        QCOMPARE(r.out, out);
        // Not-found line and status on standard error, nothing else there.
        const QStringList errLines = out.isEmpty() ? QStringList{NotFound, status} : QStringList{status};
        QCOMPARE(r.errLines(), errLines);
    }

    // With "区" only m_a's section matches. The five lines are therefore m_a's records, even though
    // m_b is searched too.
    void orderAcrossFilesAndCase()
    {
        // Case-insensitive order: "abc-0001" and "ABC-0001" sort together after the digits.
        const Run s = find({QStringLiteral("区"), m_a, m_b});
        QCOMPARE(s.out.split(u'\n', Qt::SkipEmptyParts).size(), 5);
        QVERIFY(s.out.indexOf(QStringLiteral("ABC-0001")) < s.out.indexOf(QStringLiteral("abc-0001")));
        QVERIFY(s.out.indexOf(QStringLiteral("100-0002")) < s.out.indexOf(QStringLiteral("ABC-0001")));
    }

    void japaneseKeyInTheCLocale()
    {
        // With LANG and LC_ALL set to C, the Japanese argument must still be read so that it finds
        // 100-0002. A hit shows the key was not mangled by the locale.
        const Run r = find(
            Call{{QStringLiteral("千代田千代田"), m_a},
                 {{QStringLiteral("LANG"), QStringLiteral("C")}, {QStringLiteral("LC_ALL"), QStringLiteral("C")}},
                 {},
                 {}});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("100-0002\t")));
    }

    // The whole process against the window's engine over the bundled data.
    void exactMatchesEngine_data()
    {
        QTest::addColumn<QString>("key");
        // These keys cover a trailing blank, half-width kana and a full-width digit. Any key the
        // samples do not contain expects exit code 1 and no output.
        for (const char *k : {"千代田", "町", "竜宮城", "霞が関", "ケ", "区 ", "丁目", "ﾃ", "１"})
            QTest::newRow(k) << QString::fromUtf8(k);
    }
    void exactMatchesEngine()
    {
        QFETCH(QString, key);
        // Sorted by name, so the engine and the process read the sample files in the same order.
        const QStringList files
            = QDir(QStringLiteral(PELLARIN_SAMPLES_DIR)).entryList({QStringLiteral("*.qnr")}, QDir::Files, QDir::Name);
        QStringList paths;
        for (const QString &f : files)
            paths += QStringLiteral(PELLARIN_SAMPLES_DIR "/") + f;
        // Without sample files there would be nothing to compare, and the test would pass empty.
        QVERIFY(!paths.isEmpty());
        RecordTable table;
        // The list handed to FileReload starts with an empty entry ahead of the paths, and the
        // count of real paths is given separately.
        FileReload(table, QStringList{QString()} + paths, paths.size());
        SearchIndex index;
        index.rebuild(table);
        QString expected;
        // The expected output is the engine's hits in the engine's order, one resultLine each,
        // with LF after every line.
        for (const std::uint32_t i : index.search(key).hits)
            expected += resultLine(table, i) + u'\n';
        // "-t" makes the process use the text search the engine was asked for, even for keys that
        // look like numbers. "--" keeps any key from being read as an option.
        const Run r = find(QStringList{QStringLiteral("-t"), QStringLiteral("--"), key} + paths);
        QCOMPARE(r.code, expected.isEmpty() ? 1 : 0);
        QVERIFY(r.out == expected);
    }

    // The same over files as people make them: LF line ends (as Linux
    // editors save them) and a body repeated, among the samples, so that
    // both threads of the search get some.
    void exactMatchesEngineOnEditedFiles()
    {
        const QDir samples(QStringLiteral(PELLARIN_SAMPLES_DIR));
        const QStringList files = samples.entryList({QStringLiteral("*.qnr")}, QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        QFile first(samples.filePath(files.first()));
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray bytes = first.readAll();
        // Finds the CRLF just before the first line that starts with a backslash. The inner
        // indexOf returns that CRLF itself, so body is the offset of the backslash line. For
        // example, with "H\r\n\\S\r\nR\r\n" the CRLF is at 1 and body is 3. If no such line
        // exists, body is 1, and the next check rejects it.
        const qsizetype body = bytes.indexOf("\r\n", bytes.indexOf("\r\n\\")) + 2;
        QVERIFY(body > 1);
        QByteArray lf = bytes;
        lf.replace("\r\n", "\n");
        // The repeated file keeps the header once and then holds three copies of the section line
        // and its records.
        QByteArray repeated = bytes.first(body);
        for (int i = 0; i < 3; ++i)
            repeated += bytes.sliced(body);
        QStringList paths;
        // lf.qnr has every CRLF turned into LF. Both files are written into the temporary
        // directory.
        for (const auto &[name, content] : {std::pair{"lf.qnr", lf}, std::pair{"repeated.qnr", repeated}}) {
            QFile f(path(name));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
            paths += f.fileName();
        }
        for (const QString &f : files)
            paths += samples.filePath(f);
        // lf.qnr is listed a second time, so duplicate files must also give the engine's result.
        paths += path("lf.qnr");
        RecordTable table;
        FileReload(table, QStringList{QString()} + paths, paths.size());
        SearchIndex index;
        index.rebuild(table);
        // These keys occur in the samples, so each comparison covers real hits.
        for (const QString &key : {QStringLiteral("町"), QStringLiteral("区"), QStringLiteral("ー")}) {
            QString expected;
            for (const std::uint32_t i : index.search(key).hits)
                expected += resultLine(table, i) + u'\n';
            QVERIFY(!expected.isEmpty());
            const Run r = find(QStringList{QStringLiteral("-t"), QStringLiteral("--"), key} + paths);
            QCOMPARE(r.code, 0);
            QVERIFY(r.out == expected);
        }
    }

    // ---- manners -------------------------------------------------------------

    void failingFiles_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        // The error texts each row expects on standard error, in the order they must appear.
        QTest::addColumn<QStringList>("errors");  // expected in this order
        const QString hit = QStringLiteral("060-0000\t北海道\n");
        const QString missing = m_dir.filePath(QStringLiteral("missing.qnr"));
        fixtures::writeBytes(m_dir.path(), QStringLiteral("bad.qnr"), "QUENTAR@V2 \r\n\\x\r\n12345678abc\r\n");
        fixtures::writeBytes(m_dir.path(), QStringLiteral("nosec.qnr"), "QUENTAR@V2\r\n12345678abc\r\n");
        // A file that cannot be read is reported, but the other files are still searched and their
        // hits printed. The exit code is still 2.
        QTest::newRow("missing, other has hits")
            << QStringList{QStringLiteral("北海道"), missing, m_b} << hit
            << QStringList{missing + QStringLiteral(": No such file or directory")};
        QTest::newRow("directory") << QStringList{QStringLiteral("北海道"), m_b, m_dir.path()} << hit
                                   << QStringList{m_dir.path() + QStringLiteral(": Is a directory")};
        QTest::newRow("not data files") << QStringList{QStringLiteral("北海道"), path("bad.qnr"), path("nosec.qnr"),
                                                       m_b}
                                        << hit
                                        << QStringList{path("bad.qnr") + QStringLiteral(": not a data file"),
                                                       path("nosec.qnr") + QStringLiteral(": not a data file")};
        // An empty file name is reported without a name before the message.
        QTest::newRow("empty name") << QStringList{QStringLiteral("北海道"), QString(), m_b} << hit
                                    << QStringList{QStringLiteral("No such file or directory")};
        QTest::newRow("dump of missing files only")
            << QStringList{QStringLiteral("--dump"), missing} << QString()
            << QStringList{missing + QStringLiteral(": No such file or directory")};
        // Each copy of m_b dumps as the one hit line, so listing it twice prints that line twice
        // around the missing file's error.
        QTest::newRow("dump, one missing") << QStringList{QStringLiteral("--dump"), m_b, missing, m_b} << hit + hit
                                           << QStringList{missing + QStringLiteral(": No such file or directory")};
    }
    void failingFiles()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        QFETCH(QStringList, errors);
        const Run r = find(args);
        // A file error gives exit code 2 even when hits were printed.
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, out);
        qsizetype from = 0;
        // Each expected error is looked for after the end of the previous one, so their order is
        // checked too. Each must also have "pellarin-find: " somewhere up to that point.
        for (const QString &e : errors) {
            const qsizetype at = r.err.indexOf(e, from);
            QVERIFY2(at >= 0, qPrintable(r.err));
            QVERIFY(r.err.lastIndexOf(QStringLiteral("pellarin-find: "), at) >= 0);
            from = at + e.size();
        }
    }

    void dumpShortRecords()
    {
        // Records of 8, 9 and 10 characters.
        const QString f = fixtures::writeDataFile(
            m_dir.path(), QStringLiteral("short.qnr"), QString(),
            {QStringLiteral("12345678"), QStringLiteral("123456789"), QStringLiteral("1234567890")});
        const Run r = find({QStringLiteral("--dump"), f});
        QCOMPARE(r.code, 0);
        // As the dump shows them, the 8- and 9-character records give an empty number and empty
        // text, printed as a lone tab. The 10-character one splits after eight characters into
        // "12345678" and "90".
        QCOMPARE(r.out, QStringLiteral("\t\n\t\n12345678\t90\n"));
    }

    void hiddenFileNamedIsRead()
    {
        // The name starts with a dot. A file named on the command line is read all the same.
        const QString f = fixtures::writeDataFile(m_dir.path(), QStringLiteral(".hidden.qnr"), QString(),
                                                  {QStringLiteral("999-9999隠れ")});
        QCOMPARE(find({QStringLiteral("隠れ"), f}).out, QStringLiteral("999-9999\t隠れ\n"));
    }

    void standardInput()
    {
        QFile a(m_a);
        QVERIFY(a.open(QIODevice::ReadOnly));
        const QByteArray bytes = a.readAll();
        // "-" stands for standard input, here fed the bytes of m_a. It is searched along with m_b,
        // and only m_a's record matches.
        const Run r = find(Call{{QStringLiteral("千代田千"), m_b, QStringLiteral("-")}, {}, bytes, {}});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("100-0002\t東京都千代田区千代田千代田\n"));
        const Run bad
            = find(Call{{QStringLiteral("x"), QStringLiteral("-")}, {}, QByteArrayLiteral("not data\r\n"), {}});
        QCOMPARE(bad.code, 2);
        QVERIFY(bad.err.contains(QStringLiteral("(standard input): not a data file")));
    }

    // Output that cannot be written is an error, for hits and dumps alike,
    // however much there is to write (a pipe takes it in parts).
    void writeErrors()
    {
        // /dev/full fails every write, which is how the tests make output impossible.
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full");
        // The three commands are a search, a dump, and a dump of m_a 3000 times. In the last one,
        // the unquoted $(...) splits into 3000 path arguments, so the output is far more than one
        // write.
        for (const char *args : {"千代田 \"$A\"", "--dump \"$A\"", "--dump $(yes \"$A\" | head -n 3000)"}) {
            const Run r = find(Call{{},
                                    {{QStringLiteral("A"), m_a}},
                                    {},
                                    QStringLiteral("\"$PELLARIN_FIND\" %1 >/dev/full").arg(QString::fromUtf8(args))});
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains(QStringLiteral("pellarin-find: write error: ")), qPrintable(r.err));
        }
        // The same 3000-file dump into a working pipe. m_a has five records, so 3000 × 5 gives the
        // 15000 lines that wc counts.
        const Run piped = find(Call{{},
                                    {{QStringLiteral("A"), m_a}},
                                    {},
                                    QStringLiteral("\"$PELLARIN_FIND\" --dump $(yes \"$A\" | head -n 3000) | wc -l")});
        QCOMPARE(piped.code, 0);
        QCOMPARE(piped.out.trimmed(), QStringLiteral("15000"));
    }

    void endlessPipeStops()
    {
        // yes writes an endless stream into standard input. The program must give up with a size
        // error and exit code 2, with nothing written to standard output.
        const Run r = find(Call{{}, {}, {}, QStringLiteral("yes | \"$PELLARIN_FIND\" 町 -")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(QStringLiteral("(standard input): more than 256 MiB")), qPrintable(r.err));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        // No arguments at all is a usage error.
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("-x"), QStringLiteral("f")};
        QTest::newRow("unknown long option")
            << QStringList{QStringLiteral("--frobnicate"), QStringLiteral("k"), QStringLiteral("f")};
        // Standard input can be named only once.
        QTest::newRow("- twice") << QStringList{QStringLiteral("k"), QStringLiteral("-"), QStringLiteral("-")};
        // -n and -t together are a usage error, since a key cannot be both number and text.
        QTest::newRow("-n and -t") << QStringList{QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("100"),
                                                  QStringLiteral("f")};
        QTest::newRow("-n with text") << QStringList{QStringLiteral("-n"), QStringLiteral("千代田"),
                                                     QStringLiteral("f")};
        // With -n the key must be a postal number. A hyphen in the wrong place or eight digits is
        // refused instead of searched as text.
        QTest::newRow("-n, hyphen misplaced")
            << QStringList{QStringLiteral("-n"), QStringLiteral("10-00001"), QStringLiteral("f")};
        QTest::newRow("-n, eight digits")
            << QStringList{QStringLiteral("-n"), QStringLiteral("10000011"), QStringLiteral("f")};
        // A key starting with 〒 must be a number even without -n. Text after it, or nothing after
        // it, is a usage error.
        QTest::newRow("〒 with text") << QStringList{QStringLiteral("〒千代田"), QStringLiteral("f")};
        QTest::newRow("〒 alone") << QStringList{QStringLiteral("〒 "), QStringLiteral("f")};
        QTest::newRow("-n, 〒 twice") << QStringList{QStringLiteral("-n"), QStringLiteral("〒〒100"),
                                                     QStringLiteral("f")};
        // Only the values of --color that the program knows are accepted.
        QTest::newRow("bad --color") << QStringList{QStringLiteral("--color=sometimes"), QStringLiteral("k"),
                                                    QStringLiteral("f")};
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        const Run r = find(args);
        // Usage errors give exit code 2, no output, and a message that starts with the program's
        // prefix.
        QCOMPARE(r.code, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.startsWith(QStringLiteral("pellarin-find: ")));
    }

    void helpAndVersionWhereverTheyStand()
    {
        // Help wins wherever it stands: alone, after the key and file, or after an unknown option
        // that would otherwise be a usage error.
        for (const QStringList &args : {QStringList{QStringLiteral("--help")},
                                        QStringList{QStringLiteral("k"), QStringLiteral("f"), QStringLiteral("--help")},
                                        QStringList{QStringLiteral("-x"), QStringLiteral("-h")}}) {
            const Run r = find(args);
            QCOMPARE(r.code, 0);
            QVERIFY(r.out.startsWith(QStringLiteral("Usage: pellarin-find")));
            QVERIFY(r.out.contains(QStringLiteral("--loose")) && r.out.contains(QStringLiteral("Exit status")));
        }
        // --version is honoured after a key. The regex checks that its output is exactly a
        // three-part version line and a "data: " line.
        const Run v = find({QStringLiteral("k"), QStringLiteral("--version")});
        QCOMPARE(v.code, 0);
        QVERIFY(QRegularExpression(QStringLiteral("^pellarin-find \\d+\\.\\d+\\.\\d+\ndata: .*\n$")).match(v.out).hasMatch());
        // After "--" they are a key.
        QCOMPARE(find({QStringLiteral("--"), QStringLiteral("--help"), m_a}).code, 1);
    }

    // ---- the data files of the settings -----------------------------------

    void defaultDataFromSettings()
    {
        QTemporaryDir config;
        QDir(config.path()).mkpath(QStringLiteral("Pellarin"));
        const QString missing = m_dir.filePath(QStringLiteral("gone.qnr"));
        QFile ini(config.filePath(QStringLiteral("Pellarin/Pellarin.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Lists three files in order: m_b, a missing file and m_a.
        ini.write(QStringLiteral("[DataFile]\nMaxDataFile=3\nFile1=%1\nFile2=%2\nFile3=%3\n")
                      .arg(m_b, missing, m_a)
                      .toUtf8());
        ini.close();
        const Env env{{QStringLiteral("XDG_CONFIG_HOME"), config.path()}};

        const Run r = find(Call{{QStringLiteral("千代田千")}, env, {}, {}});
        // A missing listed file is still reported on standard error.
        QCOMPARE(r.code, 0);  // a missing listed file is no error
        QCOMPARE(r.out, QStringLiteral("100-0002\t東京都千代田区千代田千代田\n"));
        QVERIFY(r.err.contains(missing + QStringLiteral(": No such file or directory")));
        // The second listed data file is searched too.
        QCOMPARE(find(Call{{QStringLiteral("北海道")}, env, {}, {}}).out, QStringLiteral("060-0000\t北海道\n"));
        const Run dump = find(Call{{QStringLiteral("--dump")}, env, {}, {}});
        // Dump covers the listed files in list order: m_b's one line, then m_a's five records.
        QCOMPARE(dump.out.count(u'\n'), 1 + 5);
        QVERIFY(dump.out.startsWith(QStringLiteral("060-0000\t北海道\n100-0001\t")));

        // Without settings of their own a user searches the installed data
        // that the defaults beside the program list (here the build tree's).
        QTemporaryDir empty;
        const Env fresh{{QStringLiteral("XDG_CONFIG_HOME"), empty.path()}};
        // "本府中町" is in the data found beside the program. A hit at 926-0021 shows those defaults
        // were searched.
        const Run first = find(Call{{QStringLiteral("本府中町")}, fresh, {}, {}});
        QCOMPARE(first.code, 0);
        QVERIFY2(first.out.startsWith(QStringLiteral("926-0021\t")), qPrintable(first.out));
        // Reading the defaults does not write settings into the user's configuration directory.
        QVERIFY(!QFileInfo::exists(empty.filePath(QStringLiteral("Pellarin/Pellarin.ini"))));
        // --version names the release of the data it finds.
        const QString version = find(Call{{QStringLiteral("--version")}, fresh, {}, {}}).out;
        // The data line names where the data comes from and the path of the first file, 01.qnr.
        QVERIFY2(QRegularExpression(QStringLiteral("\ndata: KEN_ALL.CSV in ken_all.zip, released by Japan Post on "
                                                   "\\d{4}-\\d\\d-\\d\\d \\(/.*/01.qnr\\)\n$"))
                     .match(version)
                     .hasMatch(),
                 qPrintable(version));

        // A list of the user's own that is empty is no data at all.
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncate replaces the earlier list. A count of zero leaves the program with no file to
        // search.
        ini.write("[DataFile]\nMaxDataFile=0\n");
        ini.close();
        // Unlike a single missing file, an empty list is an error: exit code 2 and "no data
        // files".
        const Run none = find(Call{{QStringLiteral("北海道")}, env, {}, {}});
        QCOMPARE(none.code, 2);
        QVERIFY(none.err.contains(QStringLiteral("no data files")));
        // -V gives the version too, and its data line reports the empty list.
        QVERIFY(find(Call{{QStringLiteral("-V")}, env, {}, {}}).out.endsWith(QStringLiteral("\ndata: no data files listed\n")));
    }

    // ---- postal numbers ------------------------------------------------------

    void numbers_data()
    {
        QTest::addColumn<QStringList>("args");
        // numbers.isEmpty() expects exit code 1 and a zero count.
        QTest::addColumn<QStringList>("numbers");  // of the result lines, in order
        // Three digits are searched as the start of a postal number and find every 100- record.
        QTest::newRow("3 digits") << QStringList{QStringLiteral("100")}
                                  << QStringList{QStringLiteral("100-0000"), QStringLiteral("100-0001"),
                                                 QStringLiteral("100-0002")};
        QTest::newRow("7 digits") << QStringList{QStringLiteral("1000001")} << QStringList{QStringLiteral("100-0001")};
        QTest::newRow("with hyphen") << QStringList{QStringLiteral("100-0002")}
                                     << QStringList{QStringLiteral("100-0002")};
        // A hyphen after three digits with fewer digits after it is still a prefix, so "100-00"
        // finds all three 100- records.
        QTest::newRow("hyphen, fewer digits")
            << QStringList{QStringLiteral("100-00")}
            << QStringList{QStringLiteral("100-0000"), QStringLiteral("100-0001"), QStringLiteral("100-0002")};
        // The 7-digit key is searched as a number. The stored "0600001" has no hyphen and is not
        // matched.
        QTest::newRow("field without hyphen") << QStringList{QStringLiteral("0600001")} << QStringList{};
        QTest::newRow("no such number") << QStringList{QStringLiteral("1000009")} << QStringList{};
        // With -n, full-width digits, the full-width hyphen or long mark, and blanks at the ends
        // are accepted.
        QTest::newRow("-n full width") << QStringList{QStringLiteral("-n"), QStringLiteral("１００－０００１")}
                                       << QStringList{QStringLiteral("100-0001")};
        QTest::newRow("-n long mark, blanks")
            << QStringList{QStringLiteral("--number"), QStringLiteral(" １００ー０００２ ")}
            << QStringList{QStringLiteral("100-0002")};
        // With -n even one digit is a prefix, so "0" finds 060-0000.
        QTest::newRow("-n one digit") << QStringList{QStringLiteral("-n"), QStringLiteral("0")}
                                      << QStringList{QStringLiteral("060-0000")};
        // Without -n, two or eight digits, or a hyphen after the fourth digit, are text. No record
        // text contains them.
        QTest::newRow("two digits are text") << QStringList{QStringLiteral("10")} << QStringList{};
        QTest::newRow("8 digits are text") << QStringList{QStringLiteral("10000011")} << QStringList{};
        QTest::newRow("-t: the number as text")
            << QStringList{QStringLiteral("-t"), QStringLiteral("100")} << QStringList{};
        QTest::newRow("hyphen elsewhere is text") << QStringList{QStringLiteral("1000-001")} << QStringList{};

        // Postal numbers as people write them.
        const auto key = [](const char *k) { return QStringList{QString::fromUtf8(k)}; };
        const auto only = [](const char *n) { return QStringList{QString::fromUtf8(n)}; };
        // A leading 〒, optionally with a half-width or ideographic blank, marks the key as a
        // number.
        QTest::newRow("〒") << key("〒100-0001") << only("100-0001");
        QTest::newRow("〒, blank, full width") << key("〒 １００－０００２") << only("100-0002");
        QTest::newRow("〒, ideographic space") << key("〒　5300001") << only("530-0001");
        const QStringList all100{QStringLiteral("100-0000"), QStringLiteral("100-0001"), QStringLiteral("100-0002")};
        // After 〒 even two digits are a number prefix, giving all three 100- records.
        QTest::newRow("〒, 2 digits") << key("〒10") << all100;
        // Full-width digits in the 7-digit or hyphenated shapes are numbers. This includes the
        // full-width hyphen, the long mark ー and the dash ‐.
        QTest::newRow("full width, 7 digits") << key("５３００００１") << only("530-0001");
        QTest::newRow("full width, －") << key("５３０－０００１") << only("530-0001");
        QTest::newRow("full width, ー") << key("１００ー０００１") << only("100-0001");
        QTest::newRow("full width, ‐") << key("１００‐０００２") << only("100-0002");
        // Full-width digits in other shapes are text. "１００" finds the record text "番地１００" at
        // 900-1000.
        QTest::newRow("full width, 3 digits are text") << key("１００") << only("900-1000");
        QTest::newRow("full width, 4 digits are text") << key("５３００") << QStringList{};
        // An unlisted dash, mixed widths, or a blank before the full-width digits makes the key
        // text. No record text matches it.
        QTest::newRow("full width, another dash is text") << key("１００—０００１") << QStringList{};
        QTest::newRow("mixed widths are text") << key("５３０-０００１") << QStringList{};
        QTest::newRow("full width, blank before is text") << key(" ５３００００１") << QStringList{};
        QTest::newRow("-n, 〒") << QStringList{QStringLiteral("-n"), QStringLiteral(" 〒５３０ー０００１")}
                                << only("530-0001");
        // -t overrides 〒, so "〒100" is searched as text and matches nothing.
        QTest::newRow("-t, 〒 is text") << QStringList{QStringLiteral("-t"), QStringLiteral("〒100")} << QStringList{};
    }
    void numbers()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, numbers);
        // m_a, m_b and m_written are searched together, so one key can draw numbers from several
        // files.
        const Run r = find(args + QStringList{m_a, m_b, m_written});
        QCOMPARE(r.code, numbers.isEmpty() ? 1 : 0);
        QStringList got;
        for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
            got += line.left(8);
        QCOMPARE(got, numbers);
        // The last line on standard error is the status with the number of hits.
        QCOMPARE(r.errLines().last(), status(int(numbers.size())));
    }

    // ---- loose spellings ------------------------------------------------------

    void loose_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("numbers");
        // ヶ is matched by both が and ケ, and が in the key also finds ケ.
        QTest::newRow("ヶ finds が and ケ")
            << QStringLiteral("霞ヶ関") << QStringList{QStringLiteral("100-0013"), QStringLiteral("350-1103")};
        QTest::newRow("が finds ケ") << QStringLiteral("霞が関東") << QStringList{QStringLiteral("350-1103")};
        // Variant forms of one kanji are treated as equal, in either direction between key and
        // data.
        QTest::newRow("竜 finds 龍") << QStringLiteral("竜ヶ崎") << QStringList{QStringLiteral("301-0000")};
        QTest::newRow("沢 finds 澤") << QStringLiteral("梅沢") << QStringList{QStringLiteral("111-1111")};
        QTest::newRow("高 finds 髙, blanks ignored")
            << QStringLiteral("高 田町") << QStringList{QStringLiteral("222-2222")};
        // A half-width digit in the key matches the full-width digit stored.
        QTest::newRow("half-width digit") << QStringLiteral("種市第8地割") << QStringList{QStringLiteral("028-7901")};
        // Full-width kana in the key matches half-width kana stored with a separate voiced mark. A
        // full-width Latin letter and digit match the key's "A2".
        QTest::newRow("kana width, voiced mark")
            << QStringLiteral("ガーデンA2") << QStringList{QStringLiteral("333-3333")};
        QTest::newRow("half-width key") << QStringLiteral("ｶﾞｰﾃﾞﾝ") << QStringList{QStringLiteral("333-3333")};
        // A loose key may span the section and the record text.
        QTest::newRow("through the section") << QStringLiteral("県竜宮") << QStringList{QStringLiteral("444-4444")};
        // "カ" does not match the first half of "ｶﾞ", which reads as ガ, and "a2" does not match
        // "Ａ２", since case is not folded.
        QTest::newRow("no partial kana") << QStringLiteral("カ") << QStringList{};
        QTest::newRow("case kept") << QStringLiteral("a2") << QStringList{};
        // A key of only blanks finds nothing.
        QTest::newRow("blank key") << QStringLiteral("　 ") << QStringList{};
        // In loose mode digits are text. "123" finds "第１２３", but "028" does not match the postal
        // number of 028-7901.
        QTest::newRow("digits are text") << QStringLiteral("123") << QStringList{QStringLiteral("666-6666")};
        QTest::newRow("a number of the data is text too") << QStringLiteral("028") << QStringList{};
    }
    void loose()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, numbers);
        // -l turns the loose search on. "--" keeps the key from being read as an option.
        const Run r = find({QStringLiteral("-l"), QStringLiteral("--"), key, m_loose});
        QCOMPARE(r.code, numbers.isEmpty() ? 1 : 0);
        QStringList got;
        for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts))
            got += line.left(8);
        QCOMPARE(got, numbers);
    }

    void looseLinesAreAsStored()
    {
        // Output prints each line as stored, with 髙 and the ideographic space, not in the folded
        // form the match used.
        const Run r = find({QStringLiteral("--loose"), QStringLiteral("高田"), m_loose});
        QCOMPARE(r.out, QStringLiteral("222-2222\t県髙田　町\n"));
        // The exact search does not fold.
        QCOMPARE(find({QStringLiteral("霞ヶ関"), m_loose}).code, 1);
    }

    // ---- highlighting ------------------------------------------------------------

    void color_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Env>("env");
        QTest::addColumn<QString>("out");
        // The escape sequence that starts highlighted text and the one that ends it.
        const QString on = QStringLiteral("\x1b[01;31m"), off = QStringLiteral("\x1b[m");
        const QString always = QStringLiteral("--color=always");
        // The exact search marks every place the key occurs in the line, the section included. The
        // expected text starts with LF because "代田" finds several lines.
        QTest::newRow("exact, every place")
            << QStringList{always, QStringLiteral("代田"), m_a, QStringLiteral("-t")} << Env{}
            << QStringLiteral("\n100-0002\t東京都千") + on + QStringLiteral("代田") + off + QStringLiteral("区千") + on
                + QStringLiteral("代田") + off + QStringLiteral("千") + on + QStringLiteral("代田") + off + u'\n';
        // A number search highlights the postal number field.
        QTest::newRow("number") << QStringList{always, QStringLiteral("1000002"), m_a} << Env{}
                                << on + QStringLiteral("100-0002") + off
                + QStringLiteral("\t東京都千代田区千代田千代田\n");
        // A loose match is highlighted over the stored characters it covers, the ideographic space
        // included.
        QTest::newRow("loose, blank inside")
            << QStringList{always, QStringLiteral("-l"), QStringLiteral("高田町"), m_loose} << Env{}
            << QStringLiteral("222-2222\t県") + on + QStringLiteral("髙田　町") + off + u'\n';
        // The key's single ガ covers two stored characters, ｶ and ﾞ, and both are highlighted.
        QTest::newRow("loose, voiced mark")
            << QStringList{always, QStringLiteral("-l"), QStringLiteral("ガ"), m_loose} << Env{}
            << QStringLiteral("333-3333\t県") + on + QStringLiteral("ｶﾞ") + off + QStringLiteral("ｰﾃﾞﾝＡ２\n");
        QTest::newRow("never") << QStringList{QStringLiteral("--color=never"), QStringLiteral("1000002"), m_a} << Env{}
                               << QStringLiteral("100-0002\t東京都千代田区千代田千代田\n");
        // "--color" with no value is auto. Output to a pipe is not a terminal, so the line is
        // plain.
        QTest::newRow("auto, not a terminal") << QStringList{QStringLiteral("--color"), QStringLiteral("1000002"), m_a}
                                              << Env{} << QStringLiteral("100-0002\t東京都千代田区千代田千代田\n");
        // NO_COLOR is passed explicitly here, since find() removes the caller's copy. always still
        // highlights.
        QTest::newRow("always despite NO_COLOR")
            << QStringList{always, QStringLiteral("1000002"), m_a}
            << Env{{QStringLiteral("NO_COLOR"), QStringLiteral("1")}}
            << on + QStringLiteral("100-0002") + off + QStringLiteral("\t東京都千代田区千代田千代田\n");
    }
    void color()
    {
        QFETCH(QStringList, args);
        QFETCH(Env, env);
        QFETCH(QString, out);
        // Only standard output is checked, and the exit code is not.
        const QString got = find(Call{args, env, {}, {}}).out;
        // A line that starts with LF is one of several result lines.
        if (out.startsWith(u'\n'))
            QVERIFY2(got.contains(out), qPrintable(got));
        else
            QCOMPARE(got, out);
    }

    void colorAutoOnATerminal()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
            QSKIP("script(1) is not installed");
        // script(1) gives the program a terminal for standard output.
        const QString cmd = QStringLiteral("script -qec '\"$PELLARIN_FIND\" 1000002 %1' /dev/null").arg(m_a);
        // The caller's TERM is not ours to inherit: a dumb one turns colour off.
        const auto colored = [&](const QString &term, const QString &noColor) {
            // TERM is always set, so each case depends on its given value and not the caller's.
            Env env{{QStringLiteral("TERM"), term}};
            // A null noColor leaves NO_COLOR unset. find() has already removed it from the
            // inherited environment.
            if (!noColor.isNull())
                env.insert(QStringLiteral("NO_COLOR"), noColor);
            return find(Call{{}, env, {}, cmd}).out.contains(QStringLiteral("\x1b[01;31m"));
        };
        // On a terminal, auto highlights, unless NO_COLOR is set or TERM is "dumb".
        QVERIFY(colored(QStringLiteral("xterm"), {}));
        QVERIFY(!colored(QStringLiteral("xterm"), QStringLiteral("1")));
        QVERIFY(!colored(QStringLiteral("dumb"), {}));
    }
};

// Runs the tests without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestFind)
#include "test_find.moc"

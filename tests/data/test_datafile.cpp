// Reading data files and rebuilding the record table. Fixtures are written
// as code page 932 bytes into a temporary folder.

#include "data/datafile.h"
#include "data/recordtable.h"
#include "fixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// Registers FileOutcome with Qt's meta-type system so that QTest::addColumn and QFETCH can carry
// it as a column value in the data-driven rows below.
Q_DECLARE_METATYPE(FileOutcome)

using namespace Qt::StringLiterals;

namespace {

// Header, then the section line "\S".
const QByteArray Head = QByteArrayLiteral("QUENTAR@V2\r\n\\S\r\n");

// Collects the joined line of each record in table order. Records are numbered from 1 through
// DataCount inclusive, so index 0 is never read.
QStringList joinedLines(const RecordTable &t)
{
    QStringList lines;
    for (qsizetype i = 1; i <= t.DataCount(); ++i)
        lines << t.joinedLine(i).toString();
    return lines;
}

// Builds a QString from a null-terminated char16_t literal. The reading stops at the first zero,
// so an expected text that contains U+0000 must append it separately, as the control-byte row does
// with QChar(0).
QString u16(const char16_t *s)
{
    return QString::fromUtf16(s);
}

}  // namespace

class TestDataFile : public QObject
{
    Q_OBJECT

private:
    // Holds every fixture, including links, FIFOs and subfolders. QTemporaryDir removes it, with
    // its contents, when the test object is destroyed.
    QTemporaryDir m_dir;
    // Counter for the default fixture names f1.qnr, f2.qnr and so on. Each unnamed write therefore
    // gets a fresh file and never overwrites an earlier fixture.
    int m_serial = 0;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Writes bytes to a file in the temporary folder and returns the file's full path. It ends the
    // whole program if the open fails or fewer bytes are written. A given name may hold a
    // subfolder, which must already exist.
    QString write(const QByteArray &bytes, QString name = QString())
    {
        if (name.isEmpty())
            name = QStringLiteral("f%1.qnr").arg(++m_serial);
        QFile f(path(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write fixture");
        return f.fileName();
    }

private Q_SLOTS:
    // Stops before any test runs if the temporary folder could not be created, since every fixture
    // path depends on it.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Pairs each outcome with the text describeOutcome gives for it. Other tests compare outcomes
    // through describeOutcome, so a mismatch shows as readable text.
    void outcomeTexts_data()
    {
        QTest::addColumn<FileOutcome>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("read") << FileOutcome::Read << QStringLiteral("read");
        QTest::newRow("not regular") << FileOutcome::NotRegular << QStringLiteral("not a regular file");
        QTest::newRow("cannot read") << FileOutcome::CannotRead << QStringLiteral("cannot read");
        QTest::newRow("wrong header") << FileOutcome::WrongHeader << QStringLiteral("wrong header");
        QTest::newRow("no section") << FileOutcome::NoSectionLine << QStringLiteral("no section line");
    }
    void outcomeTexts()
    {
        QFETCH(FileOutcome, outcome);
        QFETCH(QString, text);
        QCOMPARE(::describeOutcome(outcome), text);
    }

    // One file's bytes -> its outcome and the joined lines it appends.
    void readFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<FileOutcome>("outcome");
        QTest::addColumn<QStringList>("joined");
        // Shortens each row to one call. Expected joined lines are the record's first 8
        // characters, then the section text, then the rest: "ABCDEFGHx" under section "S" gives
        // "ABCDEFGHSx".
        const auto row = [](const char *name, const QByteArray &bytes, FileOutcome outcome, const QStringList &joined) {
            QTest::newRow(name) << bytes << outcome << joined;
        };
        using O = FileOutcome;
        // Expected list for rows whose outcome appends no record.
        const QStringList none;

        // Header
        row("header ok", Head + "ABCDEFGHx\r\n", O::Read, {u"ABCDEFGHSx"_s});
        // The header line must match exactly. Any extra, missing or changed byte, including a
        // malformed one, gives WrongHeader rather than a read.
        row("header trailing blank", "QUENTAR@V2 \r\n\\S\r\nABCDEFGHx\r\n", O::WrongHeader, none);
        row("header leading blank", " QUENTAR@V2\r\n\\S\r\nABCDEFGHx\r\n", O::WrongHeader, none);
        row("header other case", "quentar@v2\r\n\\S\r\nABCDEFGHx\r\n", O::WrongHeader, none);
        row("header old version", "QUENTAR@V1\r\n\\S\r\nABCDEFGHx\r\n", O::WrongHeader, none);
        row("header empty line", "\r\nQUENTAR@V2\r\n\\S\r\nABCDEFGHx\r\n", O::WrongHeader, none);
        row("header malformed byte", "QUENTAR@V2\x81\r\n\\S\r\nABCDEFGHx\r\n", O::WrongHeader, none);

        // Ending before the section line
        row("empty file", "", O::NoSectionLine, none);
        row("header only", "QUENTAR@V2\r\n", O::NoSectionLine, none);
        row("header only, no line end", "QUENTAR@V2", O::NoSectionLine, none);
        row("no backslash line", "QUENTAR@V2\r\nABCDEFGHx\r\n;c\r\n", O::NoSectionLine, none);
        // Only spaces count as blanks before the backslash. After a tab or an ideographic space
        // the line is not a section line, and the file ends without one.
        row("tab before backslash is no blank", "QUENTAR@V2\r\n\t\\S\r\nABCDEFGHx\r\n", O::NoSectionLine, none);
        row("ideographic space before backslash", "QUENTAR@V2\r\n\x81\x40\\S\r\nABCDEFGHx\r\n", O::NoSectionLine, none);
        // A section line that ends the file without a line end still counts. The file reads as
        // Read with nothing appended.
        row("section line last, no records", "QUENTAR@V2\r\n\\S", O::Read, none);

        // Preamble and section line
        row("preamble ignored", "QUENTAR@V2\r\n;remark\r\n\r\nABCDEFGHpre\r\n  \r\nfree text\r\n\\S\r\nABCDEFGHx\r\n",
            O::Read, {u"ABCDEFGHSx"_s});
        row("backslash alone: empty section", "QUENTAR@V2\r\n\\\r\nABCDEFGHx\r\n", O::Read, {u"ABCDEFGHx"_s});
        // The section line is recognized after leading spaces. The expected text shows the line's
        // first character dropped and the rest kept, so one space and the backslash stay in the
        // section.
        row("blanks before backslash stay", "QUENTAR@V2\r\n  \\S\r\nABCDEFGHx\r\n", O::Read, {u"ABCDEFGH \\Sx"_s});
        row("section trailing blanks kept", "QUENTAR@V2\r\n\\S  \r\nABCDEFGHx\r\n", O::Read, {u"ABCDEFGHS  x"_s});
        row("section in Japanese", "QUENTAR@V2\r\n\\\x96\x6b\x8a\x43\x93\xb9\r\nABCDEFGHx\r\n", O::Read,
            {u"ABCDEFGH北海道x"_s});
        // Once a section line is found, a later line starting with a backslash is an ordinary
        // record. Its first 8 characters, "\ABCDEFG", form the number.
        row("first backslash line wins", "QUENTAR@V2\r\n\\S\r\n\\ABCDEFGlen\r\n", O::Read, {u"\\ABCDEFGSlen"_s});

        // Body
        row("trimmed before split", Head + "  ABCDEFGH  \r\n   ABCDEFGHx y  \r\n", O::Read,
            {u"ABCDEFGHS"_s, u"ABCDEFGHSx y"_s});
        row("exactly 8 characters", Head + "ABCDEFGH\r\n", O::Read, {u"ABCDEFGHS"_s});
        // After trimming, "  ABCDEFG  " has 7 characters and is skipped like "A". Only the last
        // line becomes a record.
        row("under 8 characters skipped", Head + "ABCDEFG\r\n  ABCDEFG  \r\nA\r\nABCDEFGHx\r\n", O::Read,
            {u"ABCDEFGHSx"_s});
        // A line is a comment only when ';' comes first after trimming. A ';' after the 8th
        // character is kept as text.
        row("blank and comment lines", Head + "\r\n    \r\n;ABCDEFGHx\r\n   ;ABCDEFGHy\r\nABCDEFGH;z\r\n", O::Read,
            {u"ABCDEFGHS;z"_s});
        row("ideographic space not trimmed",
            Head
                + "\x81\x40"
                  "ABCDEFGHx\x81\x40\r\n",
            O::Read, {u"　ABCDEFGSHx　"_s});
        row("tab not trimmed", Head + "\tABCDEFGH\r\n", O::Read, {u"\tABCDEFGSH"_s});
        // Characters are counted after decoding. "ＡBCDEFG北" is 8 characters, even though it takes
        // 10 bytes.
        row("double-byte characters count as one",
            Head
                + "\x82\x60"
                  "BCDEFG\x96\x6b\x95\x5c\r\n",
            O::Read, {u"ＡBCDEFG北S表"_s});
        // Records keep file order, and duplicate lines are kept as separate records.
        row("records in file order, no dedup", Head + "BBBBBBBB2\r\nAAAAAAAA1\r\nBBBBBBBB2\r\n", O::Read,
            {u"BBBBBBBBS2"_s, u"AAAAAAAAS1"_s, u"BBBBBBBBS2"_s});

        // Line ends
        row("CR alone", "QUENTAR@V2\r\\S\rABCDEFGHx\rABCDEFGHy\r", O::Read, {u"ABCDEFGHSx"_s, u"ABCDEFGHSy"_s});
        // CR ends the first line, and the following CR LF then ends an empty line, which is
        // skipped.
        row("CR CR LF: an empty line", Head + "ABCDEFGHx\r\r\nABCDEFGHy\r\n", O::Read,
            {u"ABCDEFGHSx"_s, u"ABCDEFGHSy"_s});
        // In a file with CRs, LF is an ordinary character that counts toward the 8. "ABCD\nEFG" is
        // the number.
        row("LF inside a line", Head + "ABCD\nEFGHx\r\nABCDEFGH\n\r\n", O::Read, {u"ABCD\nEFGSHx"_s, u"ABCDEFGHS\n"_s});
        row("no final line end", Head + "ABCDEFGHx\r\nABCDEFGHlast", O::Read, {u"ABCDEFGHSx"_s, u"ABCDEFGHSlast"_s});

        // Files without a CR end their lines at LF, by the same rules
        row("LF file", "QUENTAR@V2\n;c\n\n\\S\n\n   \n;ABCDEFGHc\n  ABCDEFGHx  \nABCDEFG\nABCDEFGHlast", O::Read,
            {u"ABCDEFGHSx"_s, u"ABCDEFGHSlast"_s});
        row("LF file, header only", "QUENTAR@V2\n", O::NoSectionLine, none);
        row("LF file, no section line", "QUENTAR@V2\nABCDEFGHx\n", O::NoSectionLine, none);
        row("LF file, wrong header", "QUENTAR@V2 \n\\S\nABCDEFGHx\n", O::WrongHeader, none);
        row("LF file, LF LF: an empty line", "QUENTAR@V2\n\\S\n\nABCDEFGHx\n\n", O::Read, {u"ABCDEFGHSx"_s});
        // A lead byte before LF becomes U+FFFD without taking the LF as its second byte, so the
        // line still ends there.
        row("LF file, lead byte before LF", "QUENTAR@V2\n\\S\nABCDEFGH\x81\nABCDEFGHy\n", O::Read,
            {u"ABCDEFGHS\uFFFD"_s, u"ABCDEFGHSy"_s});
        // One CR anywhere: CR rules for the whole file, its LFs are characters
        row("CR late in an LF file: the header line runs to it", "QUENTAR@V2\n\\S\nABCDEFGHx\r\n", O::WrongHeader,
            none);
        // After the CR, the rest of the file is one line starting with a backslash. It is the
        // section line, so nothing is appended.
        row("CR after the header only", "QUENTAR@V2\r\\S\nABCDEFGHx\nABCDEFGHy\n", O::Read, none);
        // The body has no CR, so its LF stays inside one record. The text is "x\nABCDEFGHy".
        row("CR LF header, LF body", "QUENTAR@V2\r\n\\S\r\nABCDEFGHx\nABCDEFGHy", O::Read,
            {u"ABCDEFGHSx\nABCDEFGHy"_s});

        // Malformed and special bytes
        row("lead byte before CR LF", Head + "ABCDEFGH\x81\r\nABCDEFGHy\r\n", O::Read,
            {u"ABCDEFGHS\uFFFD"_s, u"ABCDEFGHSy"_s});
        row("lead byte before CR", Head + "ABCDEFGH\x81\rABCDEFGHy\r", O::Read,
            {u"ABCDEFGHS\uFFFD"_s, u"ABCDEFGHSy"_s});
        row("lead byte at end of file", Head + "ABCDEFGHx\x81", O::Read, {u"ABCDEFGHSx\uFFFD"_s});
        row("lead byte before LF", Head + "ABCDEFGH\x81\nz\r\n", O::Read, {u"ABCDEFGHS\uFFFD\nz"_s});
        // Each byte that starts no character decodes to its own U+FFFD.
        row("bytes of no character", Head + "ABCDEFGH\x80\xa0\xfd\xffz\r\n", O::Read,
            {u"ABCDEFGHS\uFFFD\uFFFD\uFFFD\uFFFDz"_s});
        // A well-formed but unassigned two-byte pair becomes a single U+FFFD, not one per byte.
        row("unassigned double byte", Head + "ABCDEFGH\x85\x40z\r\n", O::Read, {u"ABCDEFGHS\uFFFDz"_s});
        row("malformed byte in section line", "QUENTAR@V2\r\n\\S\xa0\r\nABCDEFGHx\r\n", O::Read,
            {u"ABCDEFGHS\uFFFDx"_s});
        // The explicit length 15 keeps the embedded zero byte inside the array. The control bytes,
        // including zero, decode to the same code points.
        row("control bytes decode to themselves", Head + QByteArray("ABCDEFGH\x1a\x1c\x7f\x00z\r\n", 15), O::Read,
            {u16(u"ABCDEFGHS\x1a\x1c\x7f") + QChar(0) + u"z"_s});
        // A lead byte followed by a control byte becomes U+FFFD, and the control byte is kept as
        // itself.
        row("control bytes next to malformed ones", Head + "ABCDEFGH\x81\x7f\x81\x1a\r\n", O::Read,
            {u16(u"ABCDEFGHS\uFFFD\x7f\uFFFD\x1a")});
    }
    void readFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(FileOutcome, outcome);
        QFETCH(QStringList, joined);

        // The table starts with one record, so each row checks that a read appends after existing
        // records. When the outcome is not Read, the table is left with only that record.
        RecordTable table;
        table.appendJoinedLine(u"existing record"_s);
        QCOMPARE(describeOutcome(ReadDataFile(write(bytes), table)), describeOutcome(outcome));
        QCOMPARE(table.DataCount(), 1 + joined.size());
        QCOMPARE(joinedLines(table), QStringList{u"existing record"_s} + joined);
    }

    // The table-driven decoder against Qt's converter: every sequence of one
    // and two bytes, every lead byte before every pair, and random texts
    // weighted to lead bytes, control bytes and bytes of no character, or
    // made of two-byte characters.
    void decoderMatchesConverter()
    {
        // Fails with the input as hex and both decodings side by side. This covers any difference
        // in length, position or replacement character.
        const auto same = [](const QByteArray &b) {
            if (decodeDataText(b) != decodeDataTextByConverter(b))
                QFAIL(qPrintable(QStringLiteral("bytes %1: %2 vs %3")
                                     .arg(QString::fromLatin1(b.toHex(' ')), decodeDataText(b).toHtmlEscaped(),
                                          decodeDataTextByConverter(b).toHtmlEscaped())));
        };
        // Covers all 256 one-byte inputs and all 65,536 two-byte inputs.
        for (int a = 0; a < 256; ++a) {
            same(QByteArray(1, char(a)));
            for (int b = 0; b < 256; ++b)
                same(QByteArray{char(a), char(b)});
        }
        // Each lead byte before a pair and a single byte: the lead takes or
        // leaves the next byte, and what follows is read from the right place.
        const QByteArray tails[] = {QByteArray("\x81\x40z"), QByteArray("\x40\x81"), QByteArray("\x7f\x1a"),
                                    QByteArray("\x1c\x81"), QByteArray("\xa0\xfd")};
        // Starts at 0x80, so every byte in the high half is tried before each tail.
        for (int a = 0x80; a < 256; ++a)
            for (const QByteArray &tail : tails)
                same(char(a) + tail);
        const QByteArray pool("\x81\x82\x85\x88\x9f\xe0\xea\xed\xfa\xfc\x80\xa0\xfd\xff\x40\x7e\x7f\x1a\x1c"
                              "\x00\x20\x5c\xb1\xdf\x0d\x0a\x41\x61");
        // A fixed seed makes a failing random input the same on every run.
        QRandomGenerator rnd(932);
        for (int round = 0; round < 20000; ++round) {
            // bounded(40) gives 0 to 39, so lengths run from 1 to 40 bytes.
            QByteArray b(1 + rnd.bounded(40), Qt::Uninitialized);
            for (char &c : b)
                c = rnd.bounded(3) ? pool[rnd.bounded(int(pool.size()))] : char(rnd.bounded(256));
            same(b);
        }
        // Texts mostly of two-byte characters (taken two at a time), now and
        // then a single byte in between.
        for (int round = 0; round < 20000; ++round) {
            QByteArray b;
            // Pairs are added whole, so a text can end one byte past this length.
            const int length = 1 + rnd.bounded(24);
            while (b.size() < length) {
                // Five times in six a two-byte pair is added, otherwise one pool byte.
                if (rnd.bounded(6)) {
                    // The first byte is 0x81 to 0x9f. Setting 0x60 half the time moves it to 0xe1
                    // to 0xff; for example, 0x81 | 0x60 = 0xe1.
                    b += char(rnd.bounded(0x81, 0xa0) | (rnd.bounded(2) ? 0x60 : 0));
                    // The second byte is 0x40 to 0xfc, since the upper bound of bounded is
                    // exclusive.
                    b += char(rnd.bounded(0x40, 0xfd));
                } else {
                    b += pool[rnd.bounded(int(pool.size()))];
                }
            }
            same(b);
        }
    }

    // The split of joined lines into number and text, after character 8.
    void split_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("text");
        // A joined line of exactly 9 characters is still counted as a record, but both fields come
        // back empty. From 10 characters on, the first 8 are the number.
        QTest::newRow("9 characters: counted, both empty")
            << QByteArray("QUENTAR@V2\r\n\\\r\nABCDEFGHI\r\n") << QString() << QString();
        QTest::newRow("8 + 1-character section: counted, both empty")
            << QByteArray("QUENTAR@V2\r\n\\S\r\nABCDEFGH\r\n") << QString() << QString();
        QTest::newRow("10 characters") << QByteArray("QUENTAR@V2\r\n\\\r\nABCDEFGHIJ\r\n") << u"ABCDEFGH"_s << u"IJ"_s;
        QTest::newRow("8 + section") << QByteArray("QUENTAR@V2\r\n\\SE\r\nABCDEFGH\r\n") << u"ABCDEFGH"_s << u"SE"_s;
        QTest::newRow("double-byte") << QByteArray("QUENTAR@V2\r\n\\\x96\x6b\r\n\x82\x60\x82\x61"
                                                   "CDEFGH\x8a\x43\r\n")
                                     << u"ＡＢCDEFGH"_s << u"北海"_s;
    }
    // Loads one listed file through FileReload; entry 0 is skipped. Index 0 and an index past
    // DataCount both give empty views.
    void split()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, number);
        QFETCH(QString, text);
        const QString file = write(bytes);

        RecordTable table;
        FileReload(table, {QString(), file}, 1);
        QCOMPARE(table.DataCount(), 1);
        QCOMPARE(table.DataNums(1).toString(), number);
        QCOMPARE(table.DataTexts(1).toString(), text);
        QVERIFY(table.DataNums(0).isEmpty());
        QVERIFY(table.DataTexts(2).isEmpty());
    }

    // Files that are not read at all: nothing is opened, nothing appended.
    void skippedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<FileOutcome>("outcome");
        const QByteArray good = Head + "ABCDEFGHx\r\n";

        // The fixtures are created here because the data function runs before any row of
        // skippedFiles. The names end in .qnr, so only the file type and the name decide the
        // outcome.
        QDir(m_dir.path()).mkdir(QStringLiteral("folder.qnr"));
        write(good, QStringLiteral("target.qnr"));
        QFile::link(path(QStringLiteral("target.qnr")), path(QStringLiteral("link.qnr")));
        // A link whose target does not exist, so following it finds no regular file.
        QFile::link(path(QStringLiteral("nothing.qnr")), path(QStringLiteral("dangling.qnr")));
        write(good, QStringLiteral(".hidden.qnr"));
        QFile::link(path(QStringLiteral(".hidden.qnr")), path(QStringLiteral("to-hidden.qnr")));

        using O = FileOutcome;
        // An empty path is rejected like a missing file, as NotRegular.
        QTest::newRow("empty path") << QString() << O::NotRegular;
        QTest::newRow("missing") << path(QStringLiteral("missing.qnr")) << O::NotRegular;
        QTest::newRow("missing folder") << path(QStringLiteral("no/such.qnr")) << O::NotRegular;
        QTest::newRow("directory") << path(QStringLiteral("folder.qnr")) << O::NotRegular;
        // The trailing slash names the folder itself, which is still not a regular file.
        QTest::newRow("directory with slash") << path(QStringLiteral("folder.qnr/")) << O::NotRegular;
        QTest::newRow("device") << QStringLiteral("/dev/null") << O::NotRegular;
        QTest::newRow("dangling link") << path(QStringLiteral("dangling.qnr")) << O::NotRegular;
        // A hidden name is rejected even though the file is regular. A visible link to it is read,
        // so the check uses the listed name.
        QTest::newRow("hidden") << path(QStringLiteral(".hidden.qnr")) << O::NotRegular;
        QTest::newRow("link to a regular file") << path(QStringLiteral("link.qnr")) << O::Read;
        QTest::newRow("visible link to a hidden file") << path(QStringLiteral("to-hidden.qnr")) << O::Read;
    }
    // A file that reads successfully holds one record here, so the count is 1 for Read and 0
    // otherwise.
    void skippedFiles()
    {
        QFETCH(QString, file);
        QFETCH(FileOutcome, outcome);
        RecordTable table;
        QCOMPARE(describeOutcome(ReadDataFile(file, table)), describeOutcome(outcome));
        QCOMPARE(table.DataCount(), outcome == FileOutcome::Read ? 1 : 0);
    }

    void fifoDoesNotBlock()
    {
        const QByteArray fifo = QFile::encodeName(path(QStringLiteral("fifo.qnr")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // Reads on another thread. A blocking open of a FIFO with no writer waits in open(), and
        // the main thread must stay free to notice this.
        auto reading = std::async(std::launch::async, [&] {
            RecordTable table;
            return ReadDataFile(QFile::decodeName(fifo), table);
        });
        if (reading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Release the reader stuck in open() before failing.
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            reading.wait();
            QFAIL("reading a FIFO blocked");
        }
        // A FIFO is rejected as not a regular file.
        QCOMPARE(describeOutcome(reading.get()), describeOutcome(FileOutcome::NotRegular));
    }

    void unreadableFile()
    {
        // The folder is open to all, the file readable by nobody but root.
        QVERIFY(QFile::setPermissions(m_dir.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ExeOther));
        const QString file = write(Head + "ABCDEFGHx\r\n");
        // Leaves the owner write-only. Only a process that passes over file permissions could
        // still read it.
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        // Without root, the open fails, which must give CannotRead with nothing appended.
        if (::geteuid() != 0) {
            RecordTable table;
            QCOMPARE(describeOutcome(ReadDataFile(file, table)), describeOutcome(FileOutcome::CannotRead));
            QCOMPARE(table.DataCount(), 0);
            return;
        }
        // Root reads any file: read it as root without the capabilities that
        // pass over file permissions. (Not as another user: a system whose
        // root folder is root's alone, as some containers have, keeps an
        // ordinary user from the file's folder, not from the file.)
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // In the child, capset with all sets zeroed drops every capability, so permission checks
        // apply to root too. Exit code 3 marks a failed capset, 0 a pass and 1 a wrong result.
        if (child == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
            if (::syscall(SYS_capset, &header, none) != 0)
                ::_exit(3);
            RecordTable table;
            const FileOutcome outcome = ReadDataFile(file, table);
            ::_exit(outcome == FileOutcome::CannotRead && table.DataCount() == 0 ? 0 : 1);
        }
        int status = 0;
        // The parent waits for that exact child, then requires a normal exit with status 0.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void fileChangedWhileListed()
    {
        // The list stays as it is while its files change between reloads.
        const QString file = write(Head + "AAAAAAAA1\r\nAAAAAAAA2\r\nAAAAAAAA3\r\n");
        const QString other = write("QUENTAR@V2\r\n\\T\r\nBBBBBBBB1\r\n");
        const QStringList list{QString(), file, other};
        RecordTable table;
        // Reloads both listed files and reports the first file's outcome and record count as one
        // string.
        const auto reload = [&] {
            const auto results = FileReload(table, list, 2);
            return describeOutcome(results.front().outcome) + u' ' + QString::number(results.front().records);
        };
        QCOMPARE(reload(), u"read 3"_s);

        const auto cut = [&](qsizetype size) { QVERIFY(QFile::resize(file, size)); };
        // The cut leaves "AAAAA", under 8 characters, so only one record remains.
        cut(QByteArray(Head + "AAAAAAAA1\r\nAAAAA").size());  // in the middle of a line
        QCOMPARE(reload(), u"read 1"_s);
        // The other file is still read, and the table holds only this reload's records.
        QCOMPARE(joinedLines(table), (QStringList{u"AAAAAAAAS1"_s, u"BBBBBBBBT1"_s}));
        // Dropping the final CR LF leaves "\S" as the last line, which still counts, so the file
        // reads with 0 records.
        cut(Head.size() - 2);  // the section line's end gone
        QCOMPARE(reload(), u"read 0"_s);
        // The first 12 bytes are the header line with its CR LF. No section line follows.
        cut(12);  // the header line alone
        QCOMPARE(reload(), describeOutcome(FileOutcome::NoSectionLine) + u" 0"_s);
        // Five bytes are a header line that does not match.
        cut(5);  // in the middle of the header
        QCOMPARE(reload(), describeOutcome(FileOutcome::WrongHeader) + u" 0"_s);
        cut(0);
        QCOMPARE(reload(), describeOutcome(FileOutcome::NoSectionLine) + u" 0"_s);

        // Replaced by another file, then by a folder and a FIFO under the same name.
        QVERIFY(QFile::remove(file));
        // The same name, now holding other bytes, reads as the new content.
        QVERIFY(QFile::copy(other, file));
        QCOMPARE(reload(), u"read 1"_s);
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
        QCOMPARE(reload(), describeOutcome(FileOutcome::NotRegular) + u" 0"_s);
        QVERIFY(QDir().rmdir(file));
        // A FIFO under the listed name is rejected without blocking.
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        QCOMPARE(reload(), describeOutcome(FileOutcome::NotRegular) + u" 0"_s);
        QVERIFY(QFile::remove(file));
        QCOMPARE(reload(), describeOutcome(FileOutcome::NotRegular) + u" 0"_s);
        // The second file keeps loading through every change to the first.
        QCOMPARE(joinedLines(table), (QStringList{u"BBBBBBBBT1"_s}));
    }

    void hugeFileOfAnythingElse()
    {
        // 64 GB that are not a data file, more than the machine's memory: a
        // sparse file, so the test costs no disk. Reading it whole, or making
        // room for it, would fail.
        const QString huge = write(QByteArrayLiteral("PK\x03\x04 an archive"));
        // 64 << 30 bytes is 64 GiB. Growing the file past its written bytes makes it sparse, and
        // only the first line matters for the header check.
        QVERIFY(QFile::resize(huge, qint64(64) << 30));
        const QString good = write(Head + "ABCDEFGHx\r\n");
        RecordTable table;
        QCOMPARE(describeOutcome(ReadDataFile(huge, table)), describeOutcome(FileOutcome::WrongHeader));
        // Entry 0 is skipped, so the results start with the first listed file. results[2] is the
        // second mention of the huge file.
        const auto results = FileReload(table, {QString(), huge, good, huge}, 3);
        QCOMPARE(joinedLines(table), (QStringList{u"ABCDEFGHSx"_s}));
        QCOMPARE(describeOutcome(results[2].outcome), describeOutcome(FileOutcome::WrongHeader));
        QVERIFY(QFile::remove(huge));
    }

    void veryLongLine()
    {
        // One record line of 20 million double-byte characters between two short ones.
        constexpr qsizetype Long = 20'000'000;
        QByteArray bytes = Head + "AAAAAAAA1\r\nLLLLLLLL";
        // Reserving once avoids repeated reallocation while 40 million bytes are appended.
        bytes.reserve(bytes.size() + 2 * Long + 32);
        for (qsizetype i = 0; i < Long; ++i)
            bytes += "\x82\xa0";  // あ
        bytes += "\r\nZZZZZZZZ2";
        const QString file = write(bytes);
        // Frees the 40 MB buffer before the file is read.
        bytes.clear();

        RecordTable table;
        QCOMPARE(describeOutcome(ReadDataFile(file, table)), describeOutcome(FileOutcome::Read));
        QCOMPARE(table.DataCount(), 3);
        // The text is the one-character section "S" followed by every decoded character.
        QCOMPARE(table.DataTexts(2).size(), 1 + Long);
        QCOMPARE(table.DataTexts(2).first(3), u"Sああ"_s);
        QCOMPARE(table.DataTexts(2).back(), u'あ');
        // The record after the long line is still split and joined normally.
        QCOMPARE(table.joinedLine(3), u"ZZZZZZZZS2"_s);
        QVERIFY(QFile::remove(file));
    }

    void fileIsLeftAsItWas()
    {
        const QByteArray bytes = Head + "ABCDEFGHx\r\n";
        const QString file = write(bytes);
        const QDateTime modified = QFileInfo(file).lastModified();
        RecordTable table;
        // Reading must leave the file's bytes and modification time as they were.
        ReadDataFile(file, table);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        QCOMPARE(QFileInfo(file).lastModified(), modified);
    }

    void reload()
    {
        const QString a = write(Head + "AAAAAAAA1\r\nAAAAAAAA2\r\n");
        const QString b = write("QUENTAR@V2\r\n\\T\r\nBBBBBBBB1\r\n");
        const QString wrong = write("QUENTAR@V3\r\n\\T\r\nBBBBBBBB1\r\n");
        const QString empty = write(Head);
        const QString missing = path(QStringLiteral("missing.qnr"));

        RecordTable table;
        // Six entries after the unused entry 0. Only files that read successfully add records, and
        // a file listed twice is added twice.
        auto results = FileReload(table, {QString(), a, wrong, b, missing, a, empty}, 6);
        QCOMPARE(joinedLines(table),
                 (QStringList{u"AAAAAAAAS1"_s, u"AAAAAAAAS2"_s, u"BBBBBBBBT1"_s, u"AAAAAAAAS1"_s, u"AAAAAAAAS2"_s}));
        QCOMPARE(table.DataNums(3).toString(), u"BBBBBBBB"_s);
        QCOMPARE(table.DataTexts(4).toString(), u"S1"_s);

        // Gives one result per listed entry, in list order, each carrying the listed name.
        QCOMPARE(results.size(), size_t(6));
        const QList<FileOutcome> outcomes{FileOutcome::Read,       FileOutcome::WrongHeader, FileOutcome::Read,
                                          FileOutcome::NotRegular, FileOutcome::Read,        FileOutcome::Read};
        const QList<qsizetype> records{2, 0, 1, 0, 2, 0};
        const QStringList names{a, wrong, b, missing, a, empty};
        for (size_t i = 0; i < results.size(); ++i) {
            QCOMPARE(results[i].fileName, names[qsizetype(i)]);
            QCOMPARE(describeOutcome(results[i].outcome), describeOutcome(outcomes[qsizetype(i)]));
            QCOMPARE(results[i].records, records[qsizetype(i)]);
        }

        // Files with the same bytes share their lines; the same size with
        // other bytes does not fool it, nor a file without a section line.
        const QString copy = write(Head + "AAAAAAAA1\r\nAAAAAAAA2\r\n");
        const QString sameSize = write(Head + "AAAAAAAA1\r\nAAAAAAAA3\r\n");
        results = FileReload(table, {QString(), a, empty, copy, sameSize, empty, a}, 6);
        QCOMPARE(joinedLines(table),
                 (QStringList{u"AAAAAAAAS1"_s, u"AAAAAAAAS2"_s, u"AAAAAAAAS1"_s, u"AAAAAAAAS2"_s, u"AAAAAAAAS1"_s,
                              u"AAAAAAAAS3"_s, u"AAAAAAAAS1"_s, u"AAAAAAAAS2"_s}));
        // Four stored lines: a's two, shared by the copy and the second a, plus sameSize's two,
        // whose first equals a's but is stored anew.
        QCOMPARE(table.lineCount(), 4);
        // The second empty file is still reported as Read with 0 records.
        QCOMPARE(describeOutcome(results[4].outcome), describeOutcome(FileOutcome::Read));
        QCOMPARE(results[4].records, 0);

        // Entry 0 is not a file; only entries 1..DataFileCount are read.
        results = FileReload(table, {a, b, a}, 1);
        QCOMPARE(joinedLines(table), (QStringList{u"BBBBBBBBT1"_s}));
        QCOMPARE(results.size(), size_t(1));

        // A count beyond the list: the missing entries are empty paths.
        results = FileReload(table, {QString(), b}, 3);
        QCOMPARE(table.DataCount(), 1);
        QCOMPARE(results.size(), size_t(3));
        QCOMPARE(results[1].fileName, QString());
        QCOMPARE(describeOutcome(results[2].outcome), describeOutcome(FileOutcome::NotRegular));

        // Every reload starts from nothing.
        results = FileReload(table, {QString(), missing, wrong}, 2);
        QCOMPARE(table.DataCount(), 0);
        results = FileReload(table, {QString(), a}, 0);
        QCOMPARE(table.DataCount(), 0);
        QVERIFY(results.empty());
        QVERIFY(table.DataNums(1).isEmpty());
        // A negative count reads nothing and clears the table.
        results = FileReload(table, {}, -1);
        QCOMPARE(table.DataCount(), 0);
        QVERIFY(results.empty());
    }

    // A load's paths: each folder's links resolved, the file name as listed;
    // the results keep the listed names.
    void resolvedFolders()
    {
        QDir(m_dir.path()).mkdir(u"release"_s);
        // The canonical form of the temporary folder, since it may itself be reached through
        // links.
        const QString real = QFileInfo(m_dir.path()).canonicalFilePath() + u"/release"_s;
        // A relative link named current, pointing to release.
        QVERIFY(QFile::link(u"release"_s, path(u"current"_s)));
        const QString cur = path(u"current"_s);
        // Links in the folder part are resolved, and the file name is kept even when hidden. An
        // empty path, a path ending in a slash and a path under a missing folder come back
        // unchanged. A relative name is based on the canonical current folder.
        QCOMPARE(resolveFolders({cur + u"/01.qnr"_s, cur + u"/.hidden"_s, QString(), cur + u"/"_s,
                                 path(u"none/01.qnr"_s), u"/x.qnr"_s, u"x.qnr"_s}),
                 (QStringList{real + u"/01.qnr"_s, real + u"/.hidden"_s, QString(), cur + u"/"_s,
                              path(u"none/01.qnr"_s), u"/x.qnr"_s, QDir::current().canonicalPath() + u"/x.qnr"_s}));

        write(Head + "AAAAAAAA1\r\n", u"release/01.qnr"_s);
        RecordTable table;
        // The file is read through the resolved folder, but the result keeps the listed path.
        const auto results = FileReload(table, {QString(), cur + u"/01.qnr"_s}, 1);
        QCOMPARE(results.at(0).fileName, cur + u"/01.qnr"_s);
        QCOMPARE(results.at(0).records, 1);
    }

    void japanSet()
    {
        const QDir dir(QStringLiteral(PELLARIN_SAMPLES_DIR));
        QStringList files{QString()};
        for (const QString &name : dir.entryList({QStringLiteral("*.qnr")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
        // 94 sample files plus the unused entry 0.
        QCOMPARE(files.size(), 95);

        RecordTable table;
        const auto results = FileReload(table, files, files.size() - 1);
        // The total across all files; each file must also report Read and add at least one record.
        QCOMPARE(table.DataCount(), 146926);
        qsizetype sum = 0;
        for (const FileLoadResult &r : results) {
            QCOMPARE(describeOutcome(r.outcome), describeOutcome(FileOutcome::Read));
            QVERIFY2(r.records > 0, qPrintable(r.fileName));
            sum += r.records;
        }
        QCOMPARE(sum, 146926);

        // The first and last records pin the load order to file-name order.
        QCOMPARE(table.DataNums(1).toString(), u"001-0000"_s);
        QCOMPARE(table.DataTexts(1).toString(), u"北海道札幌市北区"_s);
        QCOMPARE(table.DataNums(146926).toString(), u"907-8503"_s);
        QCOMPARE(table.DataTexts(146926).toString(), u"沖縄県石垣市美崎町１１／竹富町役場"_s);

        // Saved with LF line ends, every file loads the same records.
        QTemporaryDir lfDir;
        QStringList lfFiles{QString()};
        for (qsizetype f = 1; f < files.size(); ++f) {
            QFile in(files[f]);
            QVERIFY(in.open(QIODevice::ReadOnly));
            // Each copy has every CR LF replaced by LF, so the LF rules must give identical
            // records.
            lfFiles << fixtures::writeBytes(lfDir.path(), QFileInfo(files[f]).fileName(),
                                            in.readAll().replace("\r\n", "\n"));
        }
        RecordTable lfTable;
        FileReload(lfTable, lfFiles, lfFiles.size() - 1);
        QCOMPARE(lfTable.DataCount(), table.DataCount());
        for (qsizetype i = 1; i <= table.DataCount(); ++i)
            if (lfTable.joinedLine(i) != table.joinedLine(i))
                QFAIL(qPrintable(QStringLiteral("record %1: %2").arg(i).arg(lfTable.joinedLine(i))));

        // Every number field is a postal number: nothing was split off elsewhere.
        for (qsizetype i = 1; i <= table.DataCount(); ++i) {
            const QStringView n = table.DataNums(i);
            if (n.size() != 8 || n[3] != u'-' || table.DataTexts(i).contains(u'\uFFFD'))
                QFAIL(qPrintable(QStringLiteral("record %1: %2").arg(i).arg(table.joinedLine(i))));
        }
    }
};

// Creates a QCoreApplication-level main that runs every private slot of TestDataFile.
QTEST_GUILESS_MAIN(TestDataFile)
#include "test_datafile.moc"

// pellarin-convert from the outside: the files it writes, its messages and exit codes.

#include "common/process.h"
#include "convert/converter.h"
#include "convert/differences.h"
#include "convert/inputfile.h"
#include "data/datafile.h"
#include "data/datawriter.h"
#include "fixtures.h"
#include "search/searchengine.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <cstring>

namespace {
using testprocess::Run;

// Runs the built converter as a child process with two minutes to finish, optionally in a given
// working folder. The tests read its exit code, stdout and stderr from the returned Run.
Run runConvert(const QStringList &args, const QString &workDir = {})
{
    return testprocess::run(QStringLiteral(PELLARIN_CONVERT), args, 120000, workDir);
}

// One row of Japan Post's CSV; the kana and flag columns hold placeholders.
QString row(const QString &gov, const QString &number, const QString &pref, const QString &city, const QString &town,
            const QString &townKana = QStringLiteral("ｱ"))
{
    // Builds the 15 columns the error messages count: the code, the number's first three digits
    // padded with two spaces, the seven-digit number (column 3), three kana columns (the third is
    // townKana), then prefecture, city and town (columns 7, 8 and 9), and six zero flags. For
    // example, row("01101", "0600001", 北海道, 札幌市中央区, "X") gives 01101,"060
    // ","0600001","ｱ","ｲ","ｱ","北海道","札幌市中央区","X",0,0,0,0,0,0. No quote in a value is doubled here,
    // so a caller that needs one passes it already escaped.
    return gov + QStringLiteral(",\"") + number.left(3) + QStringLiteral("  \",\"") + number
        + QStringLiteral("\",\"ｱ\",\"ｲ\",\"") + townKana + QStringLiteral("\",\"") + pref + QStringLiteral("\",\"")
        + city + QStringLiteral("\",\"") + town + QStringLiteral("\",0,0,0,0,0,0");
}

QString lines(const QStringList &l, const QString &end = QStringLiteral("\r\n"))
{
    // Every row ends with the terminator, the last one too, so {a, b} gives "a\r\nb\r\n", as Japan
    // Post's files end.
    return l.join(end) + end;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, so a missing output makes the comparison
    // fail instead of stopping the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A data file as the tool should write it: records sorted.
QByteArray dataFile(const QString &source, const QString &pref, QStringList records)
{
    // The records are sorted here so expectations can be listed in any order and still match the
    // tool's sorted output byte for byte.
    records.sort();
    // The header comes from the project's own formatter for the address layout. `source` is split
    // on ", ", so "a.csv, b.csv" names two inputs, which is how mergesInputs expects a file fed by
    // both.
    return DataFormat::dataFileBytes(
        pref, records, convert::sourceComments(convert::Layout::Addresses, source.split(QStringLiteral(", ")), {}));
}

QStringList filesIn(const QString &dir)
{
    // Hidden entries and folders are listed as well, so a stray temporary file or subfolder left
    // in an output folder makes a comparison fail. The names come sorted.
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Prefecture and city names shared by the fixtures and by the expected records.
const QString Hokkaido = QStringLiteral("北海道");
const QString Tokyo = QStringLiteral("東京都");
const QString Shiga = QStringLiteral("滋賀県");
const QString Sapporo = QStringLiteral("札幌市中央区");
const QString Chiyoda = QStringLiteral("千代田区");

// A town and the rows the classic form spreads it over.
struct Entry {
    // The first two digits of gov pick the output file (01, 13 and 25 here). pieces holds the town
    // text as the classic form splits it over rows, and the UTF-8 form joins it back into one row.
    QString gov, number, pref, city;
    QStringList pieces;
};

// Three prefectures interleaved, numbers out of order, with split towns and
// each cleaning rule. `tilde` is the wave dash as the input spells it.
std::vector<Entry> fixtureEntries(const QString &tilde)
{
    // Two Sapporo towns use this number and differ only inside their notes, so with notes dropped
    // they become one duplicate record.
    const QString n1 = QStringLiteral("0600001");
    // Thirteen towns over sixteen classic rows. 旭ケ丘 spans three rows and 宮の森 two, which gives 2 +
    // 1 = 3 rows joined. The last entry repeats the second exactly. With notes dropped the two
    // 北一条西 towns also collapse, so 13 towns give 11 records and 2 duplicates. With notes kept they
    // give 12 records and 1 duplicate, the counts convertsBothForms_data expects.
    return {
        {QStringLiteral("13101"),
         QStringLiteral("1000005"),
         Tokyo,
         Chiyoda,
         {QStringLiteral("丸の内（次のビルを除く）")}},
        {QStringLiteral("13101"), QStringLiteral("1000000"), Tokyo, Chiyoda, {QStringLiteral("以下に掲載がない場合")}},
        {QStringLiteral("01101"),
         QStringLiteral("0600042"),
         Hokkaido,
         Sapporo,
         {QStringLiteral("大通西（１") + tilde + QStringLiteral("１９丁目）")}},
        // One town over three rows, then another of the same number over two.
        {QStringLiteral("01101"),
         QStringLiteral("0640941"),
         Hokkaido,
         Sapporo,
         {QStringLiteral("旭ケ丘（１、"), QStringLiteral("２丁目、"), QStringLiteral("３丁目）")}},
        {QStringLiteral("01101"),
         QStringLiteral("0640941"),
         Hokkaido,
         Sapporo,
         {QStringLiteral("宮の森（１条、"), QStringLiteral("２条）")}},
        {QStringLiteral("25443"),
         QStringLiteral("5220317"),
         Shiga,
         QStringLiteral("犬上郡多賀町"),
         {QStringLiteral("一円")}},
        {QStringLiteral("13362"),
         QStringLiteral("1001301"),
         Tokyo,
         QStringLiteral("御蔵島村"),
         {QStringLiteral("御蔵島村一円")}},
        {QStringLiteral("13101"),
         QStringLiteral("1000099"),
         Tokyo,
         Chiyoda,
         {QStringLiteral("永田町の次に番地がくる場合")}},
        {QStringLiteral("13101"),
         QStringLiteral("1000098"),
         Tokyo,
         Chiyoda,
         {QStringLiteral("千代田区の次に１～９番地がくる場合（東）")}},
        // The same once the notes are gone.
        {QStringLiteral("01101"),
         n1,
         Hokkaido,
         Sapporo,
         {QStringLiteral("北一条西（１") + tilde + QStringLiteral("１９丁目）")}},
        {QStringLiteral("01101"),
         n1,
         Hokkaido,
         Sapporo,
         {QStringLiteral("北一条西（２０") + tilde + QStringLiteral("２８丁目）")}},
        // A nested note, text after it.
        {QStringLiteral("01101"),
         QStringLiteral("0600041"),
         Hokkaido,
         Sapporo,
         {QStringLiteral("大通東（１（２）３）西")}},
        // An exact repeat.
        {QStringLiteral("13101"), QStringLiteral("1000000"), Tokyo, Chiyoda, {QStringLiteral("以下に掲載がない場合")}},
    };
}

// Classic form: a row per piece. The kana column of one row holds a comma and a quote.
QByteArray classicCsv()
{
    QStringList rows;
    // Each piece is its own row. Here the wave dash is the full-width tilde, the same character
    // the expected records contain.
    for (const Entry &e : fixtureEntries(QStringLiteral("～")))
        for (const QString &piece : e.pieces)
            rows += row(e.gov, e.number, e.pref, e.city, piece,
                        rows.size() == 4 ? QStringLiteral("ﾐﾔ,\"\"ﾉﾓﾘ") : QStringLiteral("ｱ"));
    // The result is encoded by fixtures::cp932 with CR LF ends, the shape of the classic KEN_ALL
    // file.
    return fixtures::cp932(lines(rows));
}

// UTF-8 form: a row per town, the JIS mapping's wave dash U+301C.
QByteArray utf8Csv(bool bom, const QString &end)
{
    QStringList rows;
    // Each town's pieces are joined into a single row, so the converter has nothing to join and
    // reports 0 rows joined for this form.
    for (const Entry &e : fixtureEntries(QStringLiteral("\u301c")))
        rows += row(e.gov, e.number, e.pref, e.city, e.pieces.join(QString()));
    // The three BOM bytes go in front of the UTF-8 text. `end` lets the data rows try LF as well
    // as CR LF.
    return (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + lines(rows, end).toUtf8();
}

// The fixture's records, by file.
QList<std::pair<QString, QStringList>> fixtureRecords(bool keepNotes)
{
    // Records come per prefecture in FixtureFiles order (01, 13, 25), unsorted; callers sort them.
    // 以下に掲載がない場合 leaves the city alone. "Xの次に番地がくる場合" becomes X（番地）. Before a range the city's own
    // name is dropped and the range and the trailing note stay. 御蔵島村一円 under the city 御蔵島村 leaves
    // only the village. Both forms expect the full-width ～ here, though the UTF-8 input spells it
    // U+301C.
    if (keepNotes)
        return {
            {Hokkaido,
             {QStringLiteral("060-0042札幌市中央区大通西（１～１９丁目）"),
              QStringLiteral("064-0941札幌市中央区旭ケ丘（１、２丁目、３丁目）"),
              QStringLiteral("064-0941札幌市中央区宮の森（１条、２条）"),
              QStringLiteral("060-0001札幌市中央区北一条西（１～１９丁目）"),
              QStringLiteral("060-0001札幌市中央区北一条西（２０～２８丁目）"),
              QStringLiteral("060-0041札幌市中央区大通東（１（２）３）西")}},
            {Tokyo,
             {QStringLiteral("100-0005千代田区丸の内（次のビルを除く）"), QStringLiteral("100-0000千代田区"),
              QStringLiteral("100-1301御蔵島村"), QStringLiteral("100-0099千代田区永田町（番地）"),
              QStringLiteral("100-0098千代田区（１～９番地）（東）")}},
            {Shiga, {QStringLiteral("522-0317犬上郡多賀町一円")}},
        };
    // With notes dropped every bracketed part goes, nested ones whole: 大通東（１（２）３）西 becomes 大通東西.
    // The two 北一条西 towns become one record, so Hokkaido has five records instead of six.
    return {
        {Hokkaido,
         {QStringLiteral("060-0042札幌市中央区大通西"), QStringLiteral("064-0941札幌市中央区旭ケ丘"),
          QStringLiteral("064-0941札幌市中央区宮の森"), QStringLiteral("060-0001札幌市中央区北一条西"),
          QStringLiteral("060-0041札幌市中央区大通東西")}},
        {Tokyo,
         {QStringLiteral("100-0005千代田区丸の内"), QStringLiteral("100-0000千代田区"),
          QStringLiteral("100-1301御蔵島村"), QStringLiteral("100-0099千代田区永田町"),
          QStringLiteral("100-0098千代田区")}},
        {Shiga, {QStringLiteral("522-0317犬上郡多賀町一円")}},
    };
}

// A zip archive of the given members (name, bytes); stored members keep
// their bytes uncompressed, encrypted ones use AES with a password.
enum ZipMember { Deflated, Stored, Encrypted };
// Each member is added from a buffer libzip does not free, and libzip reads the buffers when
// zip_close writes the file. So `members` must outlive the close, which holding it by reference
// for the whole call ensures. Any libzip failure ends the test binary through qFatal.
void writeZip(const QString &path, const std::vector<std::pair<QByteArray, QByteArray>> &members,
              ZipMember how = Deflated)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        qFatal("cannot create %s", qPrintable(path));
    for (const auto &[name, bytes] : members) {
        // The final 0 tells libzip not to free the buffer.
        zip_source_t *src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        // Names are flagged as UTF-8. The returned index addresses the new member for the
        // compression and encryption settings below.
        const zip_int64_t i = zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8);
        if (i < 0)
            qFatal("zip_file_add: %s", zip_strerror(z));
        // A stored member keeps the CSV bytes verbatim in the archive, which corrupt.zip needs in
        // order to find and alter them.
        if (how == Stored)
            zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
        // AES-256 with a fixed password. The tests expect the converter to refuse such a member,
        // not decrypt it.
        if (how == Encrypted && zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_256, "secret") != 0)
            qFatal("zip_file_set_encryption: %s", zip_strerror(z));
    }
    // The archive is only written here, so errors in member data surface at this point.
    if (zip_close(z) != 0)
        qFatal("zip_close: %s", zip_strerror(z));
}

// A data file's record lines, or its failure.
QStringList recordsOf(const QString &path)
{
    // A parse failure becomes a one-element list holding its message, so a QCOMPARE shows why the
    // file was rejected instead of the exception leaving the test.
    try {
        return convert::dataFileParts(path, readAll(path)).records;
    } catch (const convert::Failure &f) {
        return {f.message()};
    }
}

// The lines of one CSV (code page 932) member of a zip.
QStringList csvLines(const QString &zipPath)
{
    // Only the first part read from the archive is used.
    const std::vector<convert::InputPart> parts = convert::readInput(zipPath);
    // The bytes are decoded with the Windows-31J codec, then split on CR LF with empty pieces
    // dropped, so the final terminator leaves no blank last line.
    QStringDecoder dec("windows-31j");
    QStringList l = QString(dec(parts.at(0).bytes)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return l;
}

// Rows grouped into towns: a row that opens a "（" takes the following rows
// of its code up to the one that closes it, as the converter joins them.
QStringList towns(const QStringList &rows)
{
    QStringList out;
    // `open` is the balance of full-width brackets still open in the current group. `code` is the
    // previous row's third comma field, its quoted postal code.
    int open = 0;
    QString code;
    for (const QString &r : rows) {
        const QStringList f = r.split(QStringLiteral("\",\""));
        const QString town = f.size() > 8 ? f[8] : QString();
        // section on ',' takes the third field, for example "0600001" with its quotes, the same
        // value in every row of a town.
        const QString thisCode = r.section(u',', 2, 2);
        // A row joins the group only while a bracket is open and its code is unchanged. A new code
        // starts a new group even with a bracket still open.
        if (open > 0 && thisCode == code)
            out.back() += QStringLiteral("\r\n") + r;
        else {
            out += r;
            // A fresh group starts with no bracket open.
            open = 0;
        }
        code = thisCode;
        // The balance carries to the next row. More closings than openings drive it to zero or
        // below, which ends the group just as a balanced row does.
        open += int(town.count(u'（')) - int(town.count(u'）'));
    }
    return out;
}

// Japan Post's difference file between two releases: what is in `from` and
// not in `to`, row groups whole, in `from`'s order.
QByteArray difference(const QStringList &from, const QStringList &to)
{
    // Rows, or joined groups, are matched whole, so a town with any changed row appears in full in
    // both directions of difference. Duplicates within `from` are each written.
    const QSet<QString> other(to.begin(), to.end());
    QString text;
    for (const QString &t : from)
        if (!other.contains(t))
            text += t + QStringLiteral("\r\n");
    // The output is encoded by fixtures::cp932, each line ending in CR LF.
    return fixtures::cp932(text);
}

// The three files the fixture produces, in the order of fixtureRecords and of a name-sorted
// listing.
const QStringList FixtureFiles{QStringLiteral("01.qnr"), QStringLiteral("13.qnr"), QStringLiteral("25.qnr")};

// The records the project's loader reads from files, as "number|text".
QStringList loadedRecords(const QStringList &files)
{
    RecordTable table;
    // The list starts with an empty entry, and the count passed covers only the real files after
    // it, as bundledData also calls FileReload. The first file not read ends the function with
    // that file's name, so a comparison against expected records fails with the name in view.
    for (const FileLoadResult &f : FileReload(table, QStringList{QString()} + files, files.size()))
        if (f.outcome != FileOutcome::Read)
            return {QStringLiteral("not read: ") + f.fileName};
    QStringList loaded;
    // The table is indexed from 1 through DataCount inclusive. Each record becomes "number|text",
    // for example "060-0042|北海道札幌市中央区大通西", with the prefecture in front of the text as
    // convertsBothForms builds its expectation.
    for (qsizetype i = 1; i <= table.DataCount(); ++i)
        loaded += table.DataNums(i).toString() + u'|' + table.DataTexts(i).toString();
    return loaded;
}
}  // namespace

// Drives the converter both as a separate program and, for some rules, as a library, against
// generated CSVs and zips and Japan Post's archives. Each test checks output folders byte for
// byte, stderr text and exit codes.
class TestConvert : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Counter behind freshPath. Each call gets a new suffix, so data rows and repeated runs never
    // share an output folder or inherit one.
    int m_serial = 0;

    // Builds paths inside the temporary folder, which QTemporaryDir removes when the test object
    // is destroyed.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A fresh folder name for each run.
    QString freshPath(const QString &stem) { return path(stem + QString::number(++m_serial)); }

private Q_SLOTS:
    // The same towns in four inputs: the classic multi-row Shift-JIS file and the one-row-per-town
    // UTF-8 file, each with and without notes. Only the rows-joined count depends on the form. The
    // record and duplicate counts follow from keepNotes alone.
    void convertsBothForms_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("keepNotes");
        QTest::addColumn<QString>("summary");
        // The file name also serves as the source that dataFile writes into the expected header.
        const QString ken = QStringLiteral("KEN_ALL.CSV");
        const QString utf = QStringLiteral("utf_ken_all.csv");
        QTest::newRow("classic") << classicCsv() << ken << false
                                 << QStringLiteral("3 files written, 11 records, 3 rows joined, 2 duplicates dropped");
        QTest::newRow("classic, notes kept")
            << classicCsv() << ken << true
            << QStringLiteral("3 files written, 12 records, 3 rows joined, 1 duplicate dropped");
        QTest::newRow("UTF-8, BOM, LF") << utf8Csv(true, QStringLiteral("\n")) << utf << false
                                        << QStringLiteral(
                                               "3 files written, 11 records, 0 rows joined, 2 duplicates dropped");
        QTest::newRow("UTF-8, CR LF, notes kept")
            << utf8Csv(false, QStringLiteral("\r\n")) << utf << true
            << QStringLiteral("3 files written, 12 records, 0 rows joined, 1 duplicate dropped");
    }

    void convertsBothForms()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, name);
        QFETCH(bool, keepNotes);
        QFETCH(QString, summary);
        // The input is written under its form's usual name, so the header of each output names it.
        const QString input = fixtures::writeBytes(m_dir.path(), name, csv);
        // freshPath gives each data row its own stem, so this nested folder never exists before
        // the run.
        const QString out = freshPath(QStringLiteral("forms")) + QStringLiteral("/a/out");  // created with its parents
        QStringList args{QStringLiteral("--out"), out, input};
        // Dropping notes must be asked for with --drop-notes. Without the flag the tool keeps
        // them.
        if (!keepNotes)
            args.prepend(QStringLiteral("--drop-notes"));
        const Run r = runConvert(args);
        // On success the summary line is the whole of stderr, and stdout stays empty.
        QCOMPARE(r.err, summary + u'\n');
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString());
        // Exactly the three prefecture files, with nothing else in the folder.
        QCOMPARE(filesIn(out), FixtureFiles);

        // Expectations are sorted per file because the tool writes records sorted. record.left(8)
        // is the "NNN-NNNN" number.
        auto expected = fixtureRecords(keepNotes);
        for (auto &e : expected)
            e.second.sort();
        QStringList files, joined;
        // FixtureFiles and `expected` share the prefecture order, so index i pairs a file with its
        // records.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            files += out + u'/' + FixtureFiles[i];
            QCOMPARE(readAll(files.back()), dataFile(name, expected[i].first, expected[i].second));
            for (const QString &record : expected[i].second)
                joined += record.left(8) + u'|' + expected[i].first + record.mid(8);
        }
        // The loader reads back exactly the records reported.
        const QStringList loaded = loadedRecords(files);
        // Compared line for line and in order, so the loader keeps each file's sorted order and
        // reads the files in the order given.
        QCOMPARE(loaded, joined);
        // The summary's second ", " part, "11 records" or "12 records", must equal the count the
        // loader read.
        QCOMPARE(QString::number(loaded.size()) + QStringLiteral(" records"),
                 summary.section(QStringLiteral(", "), 1, 1));

        // And the window's search finds them.
        RecordTable table;
        // A separate load into a fresh table, to feed the search index.
        FileReload(table, QStringList{QString()} + files, files.size());
        SearchIndex index;
        index.rebuild(table);
        QStringList found;
        // Each hit becomes a result line "number<TAB>prefecture+text".
        for (std::uint32_t r : index.search(u"千代田").hits)
            found += resultLine(table, r);
        // expected[1] is Tokyo, and all its 千代田 records are wanted. The list is sorted, so the
        // index must return hits in that order. With notes dropped, 100-0000 and 100-0098 both
        // read 千代田区 but stay separate because their numbers differ.
        QStringList want;
        for (const QString &record : expected[1].second)
            if (record.contains(u"千代田"))
                want += record.left(8) + u'\t' + expected[1].first + record.mid(8);
        want.sort();
        QCOMPARE(found, want);
    }

    // A note that no row closes: the rows joined so far are one record.
    void unclosedNote_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<bool>("keepNotes");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("messages");  // "$" stands for the input's path

        // Every row is under Sapporo's 中央区 code, so only the number or the town text changes
        // between rows.
        auto town = [](const QString &number, const QString &t) {
            return row(QStringLiteral("01101"), number, Hokkaido, Sapporo, t);
        };
        const QString n = QStringLiteral("0640941");
        QTest::newRow("number changes")
            << QStringList{town(n, QStringLiteral("旭ケ丘（１、")), town(n, QStringLiteral("２丁目、")),
                           town(QStringLiteral("0640942"), QStringLiteral("伏見"))}
            << false
            << QStringList{QStringLiteral("064-0941札幌市中央区旭ケ丘"), QStringLiteral("064-0942札幌市中央区伏見")}
            << QStringLiteral("pellarin-convert: $:1: warning: town \"旭ケ丘（１、２丁目、\" has no closing \"）\"; "
                              "its 2 rows are kept as one record\n"
                              "1 file written, 2 records, 1 row joined, 0 duplicates dropped\n");
        // The new city's row opens its own record; its stray "）" is text.
        QTest::newRow("city changes")
            << QStringList{town(n, QStringLiteral("旭ケ丘（１、")),
                           row(QStringLiteral("01102"), n, Hokkaido, QStringLiteral("札幌市北区"),
                               QStringLiteral("２丁目）"))}
            << false
            << QStringList{QStringLiteral("064-0941札幌市中央区旭ケ丘"), QStringLiteral("064-0941札幌市北区２丁目）")}
            << QStringLiteral("pellarin-convert: $:1: warning: town \"旭ケ丘（１、\" has no closing \"）\"\n"
                              "1 file written, 2 records, 0 rows joined, 0 duplicates dropped\n");
        QTest::newRow("input ends, notes kept")
            << QStringList{town(QStringLiteral("0600000"), QStringLiteral("以下に掲載がない場合")),
                           town(n, QStringLiteral("旭ケ丘（１、")), town(n, QStringLiteral("２丁目、"))}
            << true
            << QStringList{QStringLiteral("060-0000札幌市中央区"),
                           QStringLiteral("064-0941札幌市中央区旭ケ丘（１、２丁目、")}
            << QStringLiteral("pellarin-convert: $:2: warning: town \"旭ケ丘（１、２丁目、\" has no closing \"）\"; "
                              "its 2 rows are kept as one record\n"
                              "1 file written, 2 records, 1 row joined, 0 duplicates dropped\n");
    }

    void unclosedNote()
    {
        QFETCH(QStringList, rows);
        QFETCH(bool, keepNotes);
        QFETCH(QStringList, records);
        QFETCH(QString, messages);
        // Encoded as code page 932 with CR LF, the classic form in which a town can span rows.
        const QString input
            = fixtures::writeBytes(m_dir.path(), QStringLiteral("open.csv"), fixtures::cp932(lines(rows)));
        const QString out = freshPath(QStringLiteral("open"));
        // This test uses the --out=DIR spelling; the others pass the folder as a separate
        // argument.
        QStringList args{QStringLiteral("--out=") + out, input};
        if (!keepNotes)
            args.prepend(QStringLiteral("--drop-notes"));
        const Run r = runConvert(args);
        // Each "$" in the expected text becomes the input path. Exit 0 shows that a warning does
        // not fail the run.
        QCOMPARE(r.err, QString(messages).replace(u'$', input));
        QCOMPARE(r.code, 0);
        // Only 01.qnr is checked, since every row belongs to Hokkaido.
        QCOMPARE(readAll(out + QStringLiteral("/01.qnr")), dataFile(QStringLiteral("open.csv"), Hokkaido, records));
    }

    // Inputs add up in the order given, whatever their form; a record repeated
    // by a later input is dropped; files of other prefectures stay.
    void mergesInputs()
    {
        // The output folder exists before the run, holding a stale 13.qnr and an unrelated 47.qnr.
        const QString out = path(QStringLiteral("merged"));
        QVERIFY(QDir().mkpath(out));
        // Whatever 13.qnr held, it must come out holding only the records of this run's inputs.
        fixtures::writeBytes(out, QStringLiteral("13.qnr"), "old");
        fixtures::writeBytes(out, QStringLiteral("47.qnr"), "kept");
        const QString wholeCity = QStringLiteral("以下に掲載がない場合");
        // a.csv is code page 932 with CR LF, while b.csv below is UTF-8 with LF, so one run mixes
        // both forms.
        const QString a = fixtures::writeBytes(
            m_dir.path(), QStringLiteral("a.csv"),
            fixtures::cp932(
                lines({row(QStringLiteral("13101"), QStringLiteral("1000000"), Tokyo, Chiyoda, wholeCity),
                       row(QStringLiteral("01101"), QStringLiteral("0600000"), Hokkaido, Sapporo, wholeCity)})));
        // b.csv adds 100-0001, repeats a.csv's 100-0000 row, and brings 青森県, a prefecture a.csv
        // lacks.
        const QString b = fixtures::writeBytes(
            m_dir.path(), QStringLiteral("b.csv"),
            lines({row(QStringLiteral("13101"), QStringLiteral("1000001"), Tokyo, Chiyoda, QStringLiteral("千代田")),
                   row(QStringLiteral("13101"), QStringLiteral("1000000"), Tokyo, Chiyoda, wholeCity),
                   row(QStringLiteral("02201"), QStringLiteral("0300000"), QStringLiteral("青森県"),
                       QStringLiteral("青森市"), wholeCity)},
                  QStringLiteral("\n"))
                .toUtf8());
        const Run r = runConvert({QStringLiteral("--out"), out, a, b});
        // Four records: two for Tokyo, one for Hokkaido and one for Aomori. b.csv's repeat of
        // 100-0000 is the one duplicate, dropped because the earlier input already gave it.
        QCOMPARE(r.err, QStringLiteral("3 files written, 4 records, 0 rows joined, 1 duplicate dropped\n"));
        QCOMPARE(r.code, 0);
        // 02.qnr is new and 13.qnr is rewritten, while 47.qnr stays in place.
        QCOMPARE(filesIn(out),
                 (QStringList{QStringLiteral("01.qnr"), QStringLiteral("02.qnr"), QStringLiteral("13.qnr"),
                              QStringLiteral("47.qnr")}));
        // The Tokyo file names both inputs as sources. 01.qnr and 02.qnr name only the input that
        // gave them rows.
        QCOMPARE(readAll(out + QStringLiteral("/13.qnr")),
                 dataFile(QStringLiteral("a.csv, b.csv"), Tokyo,
                          {QStringLiteral("100-0000千代田区"), QStringLiteral("100-0001千代田区千代田")}));
        QCOMPARE(readAll(out + QStringLiteral("/01.qnr")),
                 dataFile(QStringLiteral("a.csv"), Hokkaido, {QStringLiteral("060-0000札幌市中央区")}));
        QCOMPARE(readAll(out + QStringLiteral("/02.qnr")),
                 dataFile(QStringLiteral("b.csv"), QStringLiteral("青森県"), {QStringLiteral("030-0000青森市")}));
        // Byte for byte untouched, since no input had a row for prefecture 47.
        QCOMPARE(readAll(out + QStringLiteral("/47.qnr")), QByteArray("kept"));
    }

    // The town rules, in process: one row, the record it gives.
    void townRules_data()
    {
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("town");
        QTest::addColumn<bool>("keepNotes");
        QTest::addColumn<QString>("record");
        // 西海市 serves the place-name cases. 仲多度郡琴平町 serves the cases where the text before の次に is
        // the end of the city's own name.
        const QString saikai = QStringLiteral("西海市"), kotohira = QStringLiteral("仲多度郡琴平町");
        QTest::newRow("whole city") << saikai << QStringLiteral("以下に掲載がない場合") << true
                                    << QStringLiteral("西海市");
        // A place before の次に番地がくる場合 stays, and the phrase becomes the note （番地）.
        QTest::newRow("place before の次に kept")
            << saikai << QStringLiteral("大島町の次に番地がくる場合") << true << QStringLiteral("西海市大島町（番地）");
        QTest::newRow("place before の次に, notes dropped")
            << saikai << QStringLiteral("大島町の次に番地がくる場合") << false << QStringLiteral("西海市大島町");
        // 琴平町 is the end of 仲多度郡琴平町, so it is not repeated: the record is the city followed by
        // （番地）.
        QTest::newRow("the city before の次に") << kotohira << QStringLiteral("琴平町の次に番地がくる場合") << true
                                                << QStringLiteral("仲多度郡琴平町（番地）");
        // A range between の次に and がくる場合 becomes a note of its own, and the note after the phrase
        // follows it: （４２７番地以降）（川西）.
        QTest::newRow("a range and a note after it")
            << kotohira << QStringLiteral("琴平町の次に４２７番地以降がくる場合（川西）") << true
            << QStringLiteral("仲多度郡琴平町（４２７番地以降）（川西）");
        // With notes dropped, the range note and the trailing note both go, leaving only the city.
        QTest::newRow("a range, notes dropped")
            << kotohira << QStringLiteral("琴平町の次に１～４２６番地がくる場合（川東）") << false
            << QStringLiteral("仲多度郡琴平町");
        // Without がくる場合 the phrase is not recognised, and the text stays as written.
        QTest::newRow("の次に without がくる場合")
            << saikai << QStringLiteral("大島町の次に") << true << QStringLiteral("西海市大島町の次に");
        // The blank before の次に is trimmed from the place. Nothing stands between の次に and がくる場合, so
        // no note is added even with notes kept.
        QTest::newRow("blank before の次に")
            << saikai << QStringLiteral("大島町 の次にがくる場合") << true << QStringLiteral("西海市大島町");
        // 一円 after the city's own name gives the city alone. After another place, or standing
        // alone, it stays.
        QTest::newRow("the village 一円")
            << QStringLiteral("利島村") << QStringLiteral("利島村一円") << true << QStringLiteral("利島村");
        QTest::newRow("a place 一円") << saikai << QStringLiteral("大島一円") << true
                                      << QStringLiteral("西海市大島一円");
        QTest::newRow("一円 alone") << QStringLiteral("犬上郡多賀町") << QStringLiteral("一円") << true
                                    << QStringLiteral("犬上郡多賀町一円");
        // A bracketed floor note in a building name is kept when notes are kept.
        QTest::newRow("floors kept") << QStringLiteral("新宿区")
                                     << QStringLiteral("西新宿新宿三井ビル（地階・階層不明）") << true
                                     << QStringLiteral("新宿区西新宿新宿三井ビル（地階・階層不明）");
        // Dropping notes removes the nested note whole and the later note too, leaving 東西.
        QTest::newRow("nested notes dropped")
            << saikai << QStringLiteral("東（１（２）３）西（その他）") << false << QStringLiteral("西海市東西");
    }

    void townRules()
    {
        QFETCH(QString, city);
        QFETCH(QString, town);
        QFETCH(bool, keepNotes);
        QFETCH(QString, record);
        // This runs in process, so the converter's options and sections are read directly instead
        // of through files.
        convert::Options options;
        options.keepNotes = keepNotes;
        convert::Converter c(options);
        // Every case uses code 42212 and number 8572427, so the single section is "42.qnr" and the
        // record begins "857-2427". Only the city and town vary.
        c.add(QStringLiteral("row.csv"),
              lines({row(QStringLiteral("42212"), QStringLiteral("8572427"), QStringLiteral("長崎県"), city, town)})
                  .toUtf8());
        // sections() is keyed by output file name. One row yields exactly one section holding one
        // record.
        QCOMPARE(c.sections().size(), size_t(1));
        const convert::Section &s = c.sections().at(QStringLiteral("42.qnr"));
        QCOMPARE(s.records.size(), size_t(1));
        QCOMPARE(s.records[0].line, QStringLiteral("857-2427") + record);
        // `row` is the 1-based input line the record came from.
        QCOMPARE(s.records[0].row, 1);
    }

    // 2025-10-31 and the difference files between it and 2026-05-29 give
    // 2026-05-29, file for file, record for record; a second run is refused
    // and changes nothing. The folder is read as the loader reads it: a
    // folder whose files were saved with LF line ends updates alike.
    void updateGivesTheNextRelease_data()
    {
        QTest::addColumn<bool>("lfEnded");
        QTest::newRow("as converted (CR LF)") << false;
        QTest::newRow("saved with LF line ends") << true;
    }
    void updateGivesTheNextRelease()
    {
        QFETCH(bool, lfEnded);
        // Two Japan Post releases, older and newer, from folders fixed at build time.
        const QString oldDir = QStringLiteral(PELLARIN_OLD_JAPANPOST), newDir = QStringLiteral(PELLARIN_JAPANPOST);
        const QString diffs = freshPath(QStringLiteral("diffs"));
        QVERIFY(QDir().mkpath(diffs));
        // Town rows are grouped first, so a town spread over several rows enters a difference file
        // as a unit. Office rows are one line each and are compared as they are.
        const QStringList oldTowns = towns(csvLines(oldDir + QStringLiteral("/ken_all.zip")));
        const QStringList newTowns = towns(csvLines(newDir + QStringLiteral("/ken_all.zip")));
        const QStringList oldOffices = csvLines(oldDir + QStringLiteral("/jigyosyo.zip"));
        const QStringList newOffices = csvLines(newDir + QStringLiteral("/jigyosyo.zip"));
        // The additions go into a zip and the other three files stay bare CSVs, so the update is
        // shown reading both kinds of input.
        writeZip(diffs + QStringLiteral("/add_2605.zip"), {{"ADD_2605.CSV", difference(newTowns, oldTowns)}});
        // DEL holds the town rows the old release has and the new one lacks. JADD and JDEL do the
        // same for offices.
        fixtures::writeBytes(diffs, QStringLiteral("DEL_2605.CSV"), difference(oldTowns, newTowns));
        fixtures::writeBytes(diffs, QStringLiteral("JADD2605.CSV"), difference(newOffices, oldOffices));
        fixtures::writeBytes(diffs, QStringLiteral("JDEL2605.CSV"), difference(oldOffices, newOffices));

        const QString updated = freshPath(QStringLiteral("updated")), fresh = freshPath(QStringLiteral("fresh"));
        // The starting point is a full conversion of the old release.
        Run r = runConvert({QStringLiteral("--out"), updated, oldDir + QStringLiteral("/ken_all.zip"),
                            oldDir + QStringLiteral("/jigyosyo.zip")});
        QCOMPARE(r.code, 0);
        // Rewriting every file with LF ends checks that --update reads them as the loader does.
        if (lfEnded) {
            for (const QString &name : filesIn(updated))
                fixtures::writeBytes(updated, name, readAll(updated + u'/' + name).replace("\r\n", "\n"));
        }
        // The folder comes first, then the four difference files. The list is kept so the same
        // update can be run twice.
        const QStringList update{QStringLiteral("--update"),
                                 updated,
                                 diffs + QStringLiteral("/add_2605.zip"),
                                 diffs + QStringLiteral("/DEL_2605.CSV"),
                                 diffs + QStringLiteral("/JADD2605.CSV"),
                                 diffs + QStringLiteral("/JDEL2605.CSV")};
        r = runConvert(update);
        // On failure, stderr is printed as the reason.
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The new release converted from scratch serves as the reference.
        r = runConvert({QStringLiteral("--out"), fresh, newDir + QStringLiteral("/ken_all.zip"),
                        newDir + QStringLiteral("/jigyosyo.zip")});
        QCOMPARE(r.code, 0);

        QCOMPARE(filesIn(updated), filesIn(fresh));
        for (const QString &name : filesIn(fresh)) {
            // Files are compared by their parsed section and records, not by raw bytes.
            const convert::DataFileParts a = convert::dataFileParts(name, readAll(updated + u'/' + name));
            const convert::DataFileParts b = convert::dataFileParts(name, readAll(fresh + u'/' + name));
            QCOMPARE(a.section, b.section);
            QVERIFY2(a.records == b.records, qPrintable(name));
        }

        // Snapshot of every file before the update is repeated.
        QMap<QString, QByteArray> before;
        for (const QString &name : filesIn(updated))
            before[name] = readAll(updated + u'/' + name);
        r = runConvert(update);
        // A repeated update fails with exit 1 and names a record.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral(": record "))
                     && r.err.contains(QStringLiteral("updated with it already?")),
                 qPrintable(r.err));
        // The message starts at DEL_2605.CSV, not at the add archive given before it.
        QVERIFY2(r.err.startsWith(QStringLiteral("pellarin-convert: ") + diffs + QStringLiteral("/DEL_2605.CSV:")),
                 qPrintable(r.err));
        // The refused run leaves every file byte for byte as it was.
        for (const QString &name : filesIn(updated))
            QCOMPARE(readAll(updated + u'/' + name), before[name]);
    }

    // Difference files never replace a prefecture: given to --out they are
    // refused, and --update needs the data files they change.
    void differencesRefused()
    {
        // One ordinary Tokyo row, written twice, once under a difference-file name and once under
        // a plain name.
        const QString rows = lines(
            {row(QStringLiteral("13101"), QStringLiteral("1000001"), Tokyo, Chiyoda, QStringLiteral("千代田"))});
        // The contents match tokyo.csv exactly, so only the name ADD_2606.CSV sets it apart.
        const QString add = fixtures::writeBytes(m_dir.path(), QStringLiteral("ADD_2606.CSV"), fixtures::cp932(rows));
        const QString plain = fixtures::writeBytes(m_dir.path(), QStringLiteral("tokyo.csv"), fixtures::cp932(rows));
        const QString out = freshPath(QStringLiteral("diff"));
        Run r = runConvert({QStringLiteral("--out"), out, add});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err,
                 QStringLiteral("pellarin-convert: %1: a monthly difference file: apply it to a converted folder with "
                                "--update DIR, or convert Japan Post's full files\n")
                     .arg(add));
        // Refused before anything is written: not even the folder is created.
        QVERIFY(!QFileInfo::exists(out));

        r = runConvert({QStringLiteral("--update"), out, add});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err,
                 QStringLiteral("pellarin-convert: %1:1: %2/13.qnr does not exist: a difference file updates a folder "
                                "converted from Japan Post's full files; convert those first (--out %2)\n")
                     .arg(add, out));
        QVERIFY(!QFileInfo::exists(out));

        // A plainly named file given to --update is refused as not a difference file. Only the
        // start of the message is compared.
        r = runConvert({QStringLiteral("--update"), out, plain});
        QCOMPARE(r.code, 1);
        QVERIFY(r.err.startsWith(QStringLiteral("pellarin-convert: %1: not a difference file").arg(plain)));
    }

    // Offices: address, a visible separator, the name; both searchable.
    // Places before "の次に" stay unless they are the city; ranges stay as notes.
    void officesAndPlaces()
    {
        // Two rows in the 13-column office layout: code, kana, name, prefecture, city, town,
        // street number, the quoted seven-digit number as column 8, two further text columns and
        // three flags. The second name holds doubled quotes and a full-width space, and its town
        // and street are empty.
        const QString offices = QStringLiteral("13101,\"ｸﾅｲﾁﾖｳ\",\"宮内庁\",\"東京都\",\"千代田区\",\"千代田\","
                                               "\"１－１\",\"1008111\",\"100  \",\"銀座\",0,0,0\r\n"
                                               "13101,\"ｱ\",\"株式会社　\"\"引用\"\"\",\"東京都\",\"千代田区\",\"\","
                                               "\"\",\"1008112\",\"100  \",\"銀座\",1,0,0\r\n");
        // Named JIGYOSYO.CSV, the name the header's source line repeats below.
        const QString jig
            = fixtures::writeBytes(m_dir.path(), QStringLiteral("JIGYOSYO.CSV"), fixtures::cp932(offices));
        // Six 西海市 rows in UTF-8 with LF, each trying one town rule.
        const QString ken = fixtures::writeBytes(
            m_dir.path(), QStringLiteral("places.csv"),
            lines({row(QStringLiteral("42212"), QStringLiteral("8572427"), QStringLiteral("長崎県"),
                       QStringLiteral("西海市"), QStringLiteral("大島町の次に番地がくる場合")),
                   row(QStringLiteral("42212"), QStringLiteral("8570000"), QStringLiteral("長崎県"),
                       QStringLiteral("西海市"), QStringLiteral("以下に掲載がない場合")),
                   row(QStringLiteral("42212"), QStringLiteral("8570001"), QStringLiteral("長崎県"),
                       QStringLiteral("西海市"), QStringLiteral("西海市の次に番地がくる場合")),
                   row(QStringLiteral("42212"), QStringLiteral("8570002"), QStringLiteral("長崎県"),
                       QStringLiteral("西海市"), QStringLiteral("西海市の次に１～９番地がくる場合（川西）")),
                   row(QStringLiteral("42212"), QStringLiteral("8570003"), QStringLiteral("長崎県"),
                       QStringLiteral("西海市"), QStringLiteral("大島一円")),
                   row(QStringLiteral("42212"), QStringLiteral("8570004"), QStringLiteral("長崎県"),
                       QStringLiteral("西海市"), QStringLiteral("西海市一円"))},
                  QStringLiteral("\n"))
                .toUtf8());
        const QString out = freshPath(QStringLiteral("offices"));
        // --release supplies the date written into the header's source line.
        Run r = runConvert(
            {QStringLiteral("--release"), QStringLiteral("2026-05-29"), QStringLiteral("--out"), out, jig, ken});
        // Six place records and two office records, written to two files.
        QCOMPARE(r.err, QStringLiteral("2 files written, 8 records, 0 rows joined, 0 duplicates dropped\n"));
        // Office records get a file of their own, "jigyosyo-" plus the prefecture code, next to
        // 42.qnr.
        QCOMPARE(filesIn(out), (QStringList{QStringLiteral("42.qnr"), QStringLiteral("jigyosyo-13.qnr")}));
        // An office record is city, town and street, then "／", then the name with its doubled
        // quotes undone. Empty town and street leave just "千代田区／". The prefecture is absent here
        // too; bundledData shows it in front once loaded.
        QCOMPARE(recordsOf(out + QStringLiteral("/jigyosyo-13.qnr")),
                 (QStringList{QStringLiteral("100-8111千代田区千代田１－１／宮内庁"),
                              QStringLiteral("100-8112千代田区／株式会社　\"引用\"")}));
        // Records are sorted by number. 西海市の次に番地がくる場合 keeps only （番地） because the place is the
        // city itself. 西海市一円 reduces to the city, while 大島一円 stays.
        QCOMPARE(recordsOf(out + QStringLiteral("/42.qnr")),
                 (QStringList{QStringLiteral("857-0000西海市"), QStringLiteral("857-0001西海市（番地）"),
                              QStringLiteral("857-0002西海市（１～９番地）（川西）"),
                              QStringLiteral("857-0003西海市大島一円"), QStringLiteral("857-0004西海市"),
                              QStringLiteral("857-2427西海市大島町（番地）")}));
        // The first 400 bytes are taken as the header.
        const QByteArray head = readAll(out + QStringLiteral("/jigyosyo-13.qnr")).left(400);
        // The source line ends in CR LF and carries the date passed with --release.
        QVERIFY(head.contains(";source: JIGYOSYO.CSV, released by Japan Post on 2026-05-29\r\n"));
        // The layout title is accepted either as the same bytes as this literal or after decoding
        // the header as code page 932.
        QVERIFY(head.contains("(大口事業所個別番号データ)")
                || QString(QStringDecoder("windows-31j")(head)).contains(QStringLiteral("大口事業所個別番号データ")));

        // A row of the other layout in the same input is refused with its line.
        const QString mixed = fixtures::writeBytes(
            m_dir.path(), QStringLiteral("mixed.csv"),
            fixtures::cp932(
                offices + lines({row(QStringLiteral("13101"), QStringLiteral("1000001"), Tokyo, Chiyoda, QString())})));
        // The reused folder now receives a run that fails.
        r = runConvert({QStringLiteral("--out"), out, mixed});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("pellarin-convert: %1:3: expected 13 columns, found 15\n").arg(mixed));
    }

    // The bundled data: every code and town of the release, every office,
    // and the places a user looks for.
    void bundledData()
    {
        const QDir dir(QStringLiteral(PELLARIN_SAMPLES_DIR));
        // The empty first entry and a count that leaves it out, as in loadedRecords.
        QStringList files{QString()};
        for (const QString &name : dir.entryList({QStringLiteral("*.qnr")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
        RecordTable table;
        FileReload(table, files, files.size() - 1);
        SearchIndex index;
        index.rebuild(table);
        // Hits become result lines "number<TAB>prefecture+text", in the order the index returns
        // them.
        auto find = [&](const char16_t *key) {
            QStringList found;
            for (std::uint32_t r : index.search(key).hits)
                found += resultLine(table, r);
            return found;
        };
        // Spot checks on two towns, an office and a record built from の次に.
        QVERIFY(find(u"本府中町").contains(QStringLiteral("926-0021\t石川県七尾市本府中町")));
        QVERIFY(find(u"名取市相互台").contains(QStringLiteral("982-0046\t宮城県名取市相互台")));
        QVERIFY(find(u"宮内庁").contains(QStringLiteral("100-8111\t東京都千代田区千代田１－１／宮内庁")));
        QVERIFY(find(u"西海市大島町").contains(QStringLiteral("857-2427\t長崎県西海市大島町（番地）")));
        // A search ending in "（" matches exactly the two 大通西 records, in number order. Both still
        // carry their notes, so the bundled files keep notes.
        const QStringList odori = find(u"札幌市中央区大通西（");
        QCOMPARE(odori,
                 (QStringList{QStringLiteral("060-0042\t北海道札幌市中央区大通西（１～１９丁目）"),
                              QStringLiteral("064-0820\t北海道札幌市中央区大通西（２０～２８丁目）")}));

        // Every number of Japan Post's UTF-8 file and its office file is there,
        // and the UTF-8 file (one row a town) gives the same records as the
        // Shift-JIS one (towns over several rows).
        convert::Converter utf;
        // The UTF-8 archive is converted in process with default options, each part added with its
        // file name, bytes and source.
        for (const convert::InputPart &part :
             convert::readInput(QStringLiteral(PELLARIN_JAPANPOST) + QStringLiteral("/utf_ken_all.zip")))
            utf.add(part.file, part.bytes, part.source);
        QSet<QString> numbers;
        // Collects every number loaded from the bundled files.
        for (qsizetype i = 1; i <= table.DataCount(); ++i)
            numbers.insert(table.DataNums(i).toString());
        // For each section, every record's number must have been loaded. Its records, sorted and
        // deduplicated, must also equal the bundled file of the same name.
        for (const auto &[name, section] : utf.sections()) {
            QStringList want;
            for (const convert::Record &rec : section.records) {
                QVERIFY2(numbers.contains(rec.line.left(8)), qPrintable(rec.line));
                want += rec.line;
            }
            want.sort();
            want.removeDuplicates();
            QCOMPARE(recordsOf(dir.filePath(name)), want);
        }
        // One section per prefecture, 47 in all.
        QCOMPARE(utf.sections().size(), size_t(47));
        for (const QString &office : csvLines(QStringLiteral(PELLARIN_JAPANPOST) + QStringLiteral("/jigyosyo.zip"))) {
            // The eighth comma field is the quoted number. mid(1, 7) skips the quote, so "1008111"
            // is looked up as "100-8111".
            const QString n = office.section(u',', 7, 7).mid(1, 7);
            QVERIFY2(numbers.contains(n.left(3) + u'-' + n.mid(3)), qPrintable(office));
        }
    }

    // Hostile or broken archives: each refused with the file named, nothing written.
    void hostileArchives_data()
    {
        QTest::addColumn<QString>("name");
        // "$" stands for the input's path; a message that ends in "…" goes on
        // in libzip's own words, which differ between its versions.
        QTest::addColumn<QString>("error");
        // The member is 192 MiB of newline bytes, 201326592 bytes, far over the 33554432-byte
        // limit the message states.
        QTest::newRow("zip bomb") << QStringLiteral(
            "bomb.zip") << QStringLiteral("$:KEN_ALL.CSV: too large: 201326592 bytes, at most 33554432 are read");
        // The sizes the archive states say 100 bytes; inflating stops at the cap.
        QTest::newRow("zip bomb, size understated")
            << QStringLiteral("liar.zip")
            << QStringLiteral("$:KEN_ALL.CSV: too large: 33619968 bytes, at most 33554432 are read");
        // 3000 members against a limit of 64.
        QTest::newRow("thousands of members")
            << QStringLiteral("many.zip") << QStringLiteral("$: zip archive of 3000 members: at most 64 are read");
        QTest::newRow("../ member") << QStringLiteral("dotdot.zip")
                                    << QStringLiteral("$: member \"../KEN_ALL.CSV\" is named outside the archive");
        QTest::newRow("absolute member") << QStringLiteral(
            "absolute.zip") << QStringLiteral("$: member \"/tmp/KEN_ALL.CSV\" is named outside the archive");
        // An AES-encrypted member is refused by name.
        QTest::newRow("encrypted member")
            << QStringLiteral("encrypted.zip") << QStringLiteral("$: member KEN_ALL.CSV is encrypted");
        // "…" stands for the wording libzip adds after the fixed prefix.
        QTest::newRow("truncated download")
            << QStringLiteral("truncated.zip")
            << QStringLiteral("$: damaged zip archive (truncated download?): …");
        QTest::newRow("corrupt member") << QStringLiteral("corrupt.zip")
                                        << QStringLiteral("$:KEN_ALL.CSV: damaged zip archive: …");
        // When no member is a CSV, the message lists the member names.
        QTest::newRow("no CSV") << QStringLiteral("readme.zip")
                                << QStringLiteral("$: zip archive holds no CSV file (members: README.TXT)");
        QTest::newRow("neither zip nor CSV")
            << QStringLiteral("picture.png") << QStringLiteral("$:2: control character U+001A");
    }

    void hostileArchives()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        // All hostile inputs share one folder, and each is removed at the end of its row.
        const QString dir = path(QStringLiteral("hostile"));
        QDir().mkpath(dir);
        const QString input = dir + u'/' + name;
        // One valid Tokyo row, placed before the hostile input, so the test shows that a good
        // earlier input is not written either.
        const QByteArray csv = fixtures::cp932(
            lines({row(QStringLiteral("13101"), QStringLiteral("1000001"), Tokyo, Chiyoda, QStringLiteral("千代田"))}));
        if (name == u"bomb.zip") {
            // 192 MiB of identical bytes compresses to a small archive.
            writeZip(input, {{"KEN_ALL.CSV", QByteArray(192 * 1024 * 1024, '\n')}});
        } else if (name == u"liar.zip") {
            // 40 MiB, over the limit, and then both size fields are rewritten to claim 100 bytes.
            // The expected 33619968 is above the limit and below the real 41943040, so neither the
            // stated size nor the full size is what gets reported.
            writeZip(input, {{"KEN_ALL.CSV", QByteArray(40 * 1024 * 1024, '\n')}});
            QByteArray bytes = readAll(input);
            const quint32 small = 100;
            std::memcpy(bytes.data() + 22, &small, 4);  // local header: uncompressed size (little-endian)
            // indexOf finds the first central directory signature, which with one member is that
            // member's entry.
            std::memcpy(bytes.data() + bytes.indexOf("PK\x01\x02") + 24, &small, 4);  // central directory
            fixtures::writeBytes(dir, name, bytes);
        } else if (name == u"many.zip") {
            std::vector<std::pair<QByteArray, QByteArray>> members;
            // 3000 small members with numbered names, each holding the good CSV.
            for (int i = 0; i < 3000; ++i)
                members.push_back({QByteArray::number(i) + ".csv", csv});
            writeZip(input, members);
        } else if (name == u"dotdot.zip") {
            writeZip(input, {{"../KEN_ALL.CSV", csv}});
        } else if (name == u"absolute.zip") {
            writeZip(input, {{"/tmp/KEN_ALL.CSV", csv}});
        } else if (name == u"encrypted.zip") {
            writeZip(input, {{"KEN_ALL.CSV", csv}}, Encrypted);
        } else if (name == u"truncated.zip") {
            // The first 800000 bytes of a real archive, so everything after that point, the
            // archive's end included, is missing.
            fixtures::writeBytes(
                dir, name, readAll(QStringLiteral(PELLARIN_JAPANPOST) + QStringLiteral("/ken_all.zip")).left(800000));
        } else if (name == u"corrupt.zip") {
            // Stored, so the CSV's bytes appear verbatim and can be located.
            writeZip(input, {{"KEN_ALL.CSV", csv}}, Stored);
            QByteArray bytes = readAll(input);
            // Finds the CSV's first 20 bytes in the archive and overwrites the sixth with 'X'. The
            // member no longer matches the CRC-32 its headers record.
            const qsizetype at = bytes.indexOf(QByteArrayView(csv).first(20));
            bytes[at + 5] = 'X';
            fixtures::writeBytes(dir, name, bytes);
        } else if (name == u"readme.zip") {
            // A well-formed archive whose only member is not a CSV.
            writeZip(input, {{"README.TXT", "hello"}});
        } else {
            // The explicit length of 16 keeps the embedded zero bytes, which a plain C string
            // would cut off.
            fixtures::writeBytes(dir, name, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        }
        // Rewritten for each row, always under the same name.
        const QString good = fixtures::writeBytes(m_dir.path(), QStringLiteral("good.csv"), csv);
        const QString out = freshPath(QStringLiteral("hostile"));
        // The good input comes first, the hostile one second.
        const Run r = runConvert({QStringLiteral("--out"), out, good, input});
        // replace changes the fetched copy, turning "$" into the input's path.
        const QString expected = QStringLiteral("pellarin-convert: ") + error.replace(u'$', input);
        // For messages that go on in libzip's words, only the prefix is fixed. stderr must start
        // with it, add at least one character, and be a single line ending in a newline.
        if (expected.endsWith(u'…')) {
            const QString said = expected.chopped(1);
            QVERIFY2(r.err.startsWith(said) && r.err.endsWith(u'\n') && r.err.size() > said.size() + 1
                         && r.err.count(u'\n') == 1,
                     qPrintable(r.err));
        } else {
            QCOMPARE(r.err, expected + u'\n');
        }
        // Every case exits with 1 and leaves no output folder behind.
        QCOMPARE(r.code, 1);
        QVERIFY(!QFileInfo::exists(out));
        // Removing the input keeps large archives from staying in the temporary folder until the
        // end of the test.
        QFile::remove(input);
    }

    // Each fault fails the whole run: an earlier good input writes nothing
    // either, and the files already there stay as they were.
    void badInput_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("error");  // "$" stands for the input's path

        // A valid Hokkaido row. Each case breaks one thing in it or around it.
        const QString ok = row(QStringLiteral("01101"), QStringLiteral("0600000"), Hokkaido, Sapporo,
                               QStringLiteral("以下に掲載がない場合"));
        auto sjis = [&](const QStringList &l) { return fixtures::cp932(lines(l)); };
        auto utf8 = [&](const QStringList &l) { return lines(l, QStringLiteral("\n")).toUtf8(); };
        auto town = [&](const QString &t) {
            return row(QStringLiteral("01101"), QStringLiteral("0600001"), Hokkaido, Sapporo, t);
        };
        // chop(2) removes the last ",0", leaving 14 columns.
        QString fourteen = ok;
        fourteen.chop(2);

        QTest::newRow("14 columns") << sjis({ok, fourteen}) << QStringLiteral("$:2: expected 15 columns, found 14");
        QTest::newRow("16 columns")
            << sjis({ok + QStringLiteral(",0")})
            << QStringLiteral("$:1: expected 15 columns (KEN_ALL layout) or 13 (JIGYOSYO layout), found 16");
        // The line is cut just after "以下" inside the town field, so column 9's quote is still open
        // at the end of the line.
        QTest::newRow("unterminated quote") << sjis({ok, ok.left(ok.indexOf(QStringLiteral("以下")) + 2)})
                                            << QStringLiteral("$:2: column 9: unterminated quote");
        // ok.mid(13) starts at the comma after the old code's closing quote, so the line reads
        // 01101,"060"x,"0600000",…. The stray x follows column 2's closing quote.
        QTest::newRow("text after quote") << sjis({QStringLiteral("01101,\"060\"x") + ok.mid(13)})
                                          << QStringLiteral("$:1: column 2: text after the closing quote");
        // Six digits instead of seven.
        QTest::newRow("postal code short")
            << sjis({row(QStringLiteral("01101"), QStringLiteral("060000"), Hokkaido, Sapporo, QString())})
            << QStringLiteral("$:1: column 3: postal code \"060000\" is not 7 ASCII digits");
        // The row is given in UTF-8. Full-width digits are refused even though they are digits.
        QTest::newRow("postal code full-width")
            << utf8({ok, row(QStringLiteral("01101"), QStringLiteral("０６０００００"), Hokkaido, Sapporo, QString())})
            << QStringLiteral("$:2: column 3: postal code \"０６０００００\" is not 7 ASCII digits");
        // ok.mid(5) starts at the first comma, so "0110" becomes a four-digit column 1.
        QTest::newRow("government code") << sjis({QStringLiteral("0110") + ok.mid(5)})
                                         << QStringLiteral(
                                                "$:1: column 1: local government code \"0110\" is not 5 digits");
        // The first two digits, 48, name no prefecture.
        QTest::newRow("prefecture code") << sjis({ok, QStringLiteral("48101") + ok.mid(5)})
                                         << QStringLiteral("$:2: column 1: no prefecture has the code 48");
        QTest::newRow("prefecture differs")
            << sjis({ok,
                     row(QStringLiteral("01202"), QStringLiteral("0400000"), Tokyo, QStringLiteral("函館市"),
                         QString())})
            << QStringLiteral("$:2: column 7: prefecture 東京都 differs from 北海道 of code 01 at $:1");
        // A city of a single blank counts as no city.
        QTest::newRow("no city") << sjis(
            {row(QStringLiteral("01101"), QStringLiteral("0600000"), Hokkaido, QStringLiteral(" "), QString())})
                                 << QStringLiteral("$:1: column 8: no city");
        // U+1F600 decodes from UTF-8, but as the message says it has no code page 932 form.
        QTest::newRow("emoji in town") << utf8({ok, town(QStringLiteral("北\U0001F600"))})
                                       << QStringLiteral(
                                              "$:2: column 9: U+1F600 has no Shift-JIS (code page 932) form");
        QTest::newRow("kanji outside code page 932")
            << utf8({row(QStringLiteral("01101"), QStringLiteral("0600000"), Hokkaido, QStringLiteral("森鷗外"),
                         QString())})
            << QStringLiteral("$:1: column 8: U+9DD7 has no Shift-JIS (code page 932) form");
        // A tab inside the town text.
        QTest::newRow("tab") << sjis({ok, town(QStringLiteral("北\t一条"))})
                             << QStringLiteral("$:2: control character U+0009");
        QTest::newRow("lone CR") << sjis({ok + QStringLiteral("\r") + ok})
                                 << QStringLiteral("$:1: control character U+000D");
        QTest::newRow("neither encoding")
            << QByteArray("\x80\r\n")
            << QStringLiteral("$:1: unknown encoding: neither UTF-8 (line 1) nor Shift-JIS (code page 932, line 1)");
        // The line named is where the likelier encoding breaks.
        QTest::newRow("broken UTF-8")
            << QByteArray("\xE4\xBA\x9C\n\xE6\x9D\n")
            << QStringLiteral("$:2: unknown encoding: neither UTF-8 (line 2) nor Shift-JIS (code page 932, line 1)");
        QTest::newRow("broken Shift-JIS")
            << sjis({ok}) + "\x82"
            << QStringLiteral("$:2: unknown encoding: neither UTF-8 (line 1) nor Shift-JIS (code page 932, line 2)");
        // Empty input, terminators alone and a BOM followed by one LF all count as no rows.
        QTest::newRow("empty") << QByteArray() << QStringLiteral("$: empty input: no rows");
        QTest::newRow("blank lines") << QByteArray("\r\n\r\n") << QStringLiteral("$: empty input: no rows");
        QTest::newRow("BOM alone") << QByteArray("\xEF\xBB\xBF\n") << QStringLiteral("$: empty input: no rows");
    }

    void badInput()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, error);
        // This valid Tokyo row would produce 13.qnr if anything were written.
        const QString good = fixtures::writeBytes(
            m_dir.path(), QStringLiteral("good.csv"),
            fixtures::cp932(
                lines({row(QStringLiteral("13101"), QStringLiteral("1000000"), Tokyo, Chiyoda, QString())})));
        const QString bad = fixtures::writeBytes(m_dir.path(), QStringLiteral("bad.csv"), csv);
        const QString out = freshPath(QStringLiteral("bad"));
        QVERIFY(QDir().mkpath(out));
        // good.csv would write 13.qnr, so this file surviving as "old" proves the good input wrote
        // nothing.
        fixtures::writeBytes(out, QStringLiteral("13.qnr"), "old");
        const Run r = runConvert({QStringLiteral("--out"), out, good, bad});
        QCOMPARE(r.err, QStringLiteral("pellarin-convert: ") + error.replace(u'$', bad) + u'\n');
        QCOMPARE(r.code, 1);
        // And no other file appeared next to it.
        QCOMPARE(filesIn(out), QStringList{QStringLiteral("13.qnr")});
        QCOMPARE(readAll(out + QStringLiteral("/13.qnr")), QByteArray("old"));
    }

    void fileErrors()
    {
        const QString csv = fixtures::writeBytes(
            m_dir.path(), QStringLiteral("one.csv"),
            fixtures::cp932(
                lines({row(QStringLiteral("01101"), QStringLiteral("0600000"), Hokkaido, Sapporo, QString())})));
        const QString out = path(QStringLiteral("not-written"));
        // A missing path gives the system's message, while a folder gives the tool's own wording.
        const std::pair<QString, QString> unreadable[]
            = {{path(QStringLiteral("missing.csv")), QStringLiteral("No such file or directory")},
               {m_dir.path(), QStringLiteral("it is a folder")}};
        // Each unreadable input follows a good CSV, and no output folder may appear.
        for (const auto &[input, why] : unreadable) {
            const Run r = runConvert({QStringLiteral("--out"), out, csv, input});
            QCOMPARE(r.err, QStringLiteral("pellarin-convert: %1: cannot read: %2\n").arg(input, why));
            QCOMPARE(r.code, 1);
            QVERIFY(!QFileInfo::exists(out));
        }

        // The CSV written above is passed both as the output folder and as the input. The error
        // names that path.
        Run r = runConvert({QStringLiteral("--out"), csv, csv});  // the output folder is a file
        QCOMPARE(r.err,
                 QStringLiteral("pellarin-convert: ") + csv + QStringLiteral(": cannot create the output folder\n"));
        QCOMPARE(r.code, 1);

        // A path that looks like an option follows "--"; relative paths are fine.
        fixtures::writeBytes(m_dir.path(), QStringLiteral("-dash.csv"), readAll(csv));
        // The run happens inside the temporary folder with relative paths. "--" ends option
        // parsing, so "-dash.csv" is taken as an input.
        r = runConvert(
            {QStringLiteral("--out"), QStringLiteral("dashed"), QStringLiteral("--"), QStringLiteral("-dash.csv")},
            m_dir.path());
        QCOMPARE(r.code, 0);
        // The source line records the input as given, "-dash.csv", after a CR LF.
        QVERIFY(readAll(path(QStringLiteral("dashed/01.qnr"))).contains("\r\n;source: -dash.csv\r\n"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        const QString csv = QStringLiteral("a.csv");
        const QString out = QStringLiteral("--out");
        // With no arguments at all, the missing output folder is the error reported.
        QTest::newRow("nothing") << QStringList{} << QStringLiteral("no output folder (--out DIR, or --update DIR)");
        // A bare "o" is taken as an input, not as an output folder.
        QTest::newRow("no --out") << QStringList{csv, QStringLiteral("o")}
                                  << QStringLiteral("no output folder (--out DIR, or --update DIR)");
        // --out given last, with no value after it.
        QTest::newRow("--out without folder") << QStringList{csv, out} << QStringLiteral("--out needs a value");
        QTest::newRow("--out= empty") << QStringList{QStringLiteral("--out="), csv}
                                      << QStringLiteral("--out needs a value");
        QTest::newRow("--out twice") << QStringList{out, QStringLiteral("o"), out, QStringLiteral("p"), csv}
                                     << QStringLiteral("--out given twice");
        QTest::newRow("no input") << QStringList{out, QStringLiteral("o")} << QStringLiteral("no input file");
        // An empty argument where an input path belongs.
        QTest::newRow("empty input path")
            << QStringList{out, QStringLiteral("o"), QString()} << QStringLiteral("empty input path");
        // --update=p given next to --out.
        QTest::newRow("--out and --update") << QStringList{out, QStringLiteral("o"), QStringLiteral("--update=p"), csv}
                                            << QStringLiteral("--out and --update exclude each other");
        QTest::newRow("--release twice") << QStringList{QStringLiteral("--release=1"), QStringLiteral("--release"),
                                                        QStringLiteral("2"),           out,
                                                        QStringLiteral("o"),           csv}
                                         << QStringLiteral("--release given twice");
        // An option the tool does not know.
        QTest::newRow("--utf8 is gone") << QStringList{QStringLiteral("--utf8"), out, QStringLiteral("o"), csv}
                                        << QStringLiteral("unknown option --utf8");
        const QString refresh = QStringLiteral("--refresh");
        QTest::newRow("--refresh and --out")
            << QStringList{refresh, out, QStringLiteral("o")} << QStringLiteral("--refresh excludes --out");
        // An input file given to --refresh is refused and named.
        QTest::newRow("--refresh and a file") << QStringList{refresh, csv}
                                              << QStringLiteral("--refresh takes no input file (--from SOURCE names "
                                                                "where the zips are): a.csv");
        QTest::newRow("--refresh and --release")
            << QStringList{refresh, QStringLiteral("--release=2026-01-01")}
            << QStringLiteral("--release is not for --refresh: a refreshed release is dated by its archive");
        QTest::newRow("--from alone") << QStringList{QStringLiteral("--from"), QStringLiteral("o")}
                                      << QStringLiteral("--from goes with --refresh");
        QTest::newRow("--force with --out") << QStringList{QStringLiteral("--force"), out, QStringLiteral("o"), csv}
                                            << QStringLiteral("--force goes with --refresh");
        QTest::newRow("--from ftp://") << QStringList{refresh, QStringLiteral("--from=ftp://o/")}
                                       << QStringLiteral("--from ftp://o/: only http:// and https:// addresses, or a "
                                                         "local folder");
        QTest::newRow("--data-root twice")
            << QStringList{refresh, QStringLiteral("--data-root=o"), QStringLiteral("--data-root=p")}
            << QStringLiteral("--data-root given twice");
    }

    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        // Running inside the temporary folder means a relative "o" would be created beside the
        // other test files.
        const Run r = runConvert(args, m_dir.path());
        // The first line is the error, prefixed with the tool's name.
        QCOMPARE(r.err.section(u'\n', 0, 0), QStringLiteral("pellarin-convert: ") + error);
        // Everything after the first newline must be exactly the hint line, so stderr is two lines
        // long.
        QCOMPARE(r.err.section(u'\n', 1), QStringLiteral("Try 'pellarin-convert --help'.\n"));
        // Usage errors exit with 2, unlike input failures, which exit with 1.
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, QString());
        // The "o" folder named in many cases is never created.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("o"))));
    }

    // A time-out that is not a number of seconds is a usage error.
    void refreshTimeout()
    {
        // A copy of the test's own environment, with the variable overridden on each pass.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each is rejected: empty, not a number, and the values just below and just above 1 to
        // 3600.
        for (const char *value : {"", "x", "0", "3601"}) {
            env.insert(QStringLiteral("PELLARIN_REFRESH_TIMEOUT"), QLatin1String(value));
            // Run directly rather than through runConvert, to pass the environment, with a
            // one-minute limit.
            const Run r = testprocess::run(
                QStringLiteral(PELLARIN_CONVERT),
                {QStringLiteral("--refresh"), QStringLiteral("--data-root"), path(QStringLiteral("o"))}, 60000, {},
                env);
            QCOMPARE(r.code, 2);
            // Only the first line of stderr is compared.
            QCOMPARE(r.errLines().value(0),
                     QStringLiteral("pellarin-convert: PELLARIN_REFRESH_TIMEOUT=%1: not a whole number of seconds "
                                    "from 1 to 3600")
                         .arg(QLatin1String(value)));
        }
    }

    // --help and --version win wherever they stand, even after a usage error.
    void helpAndVersion()
    {
        // --help alone, -h after a valid --out, and --help after an unknown option that would
        // otherwise be a usage error.
        for (const QStringList &args :
             {QStringList{QStringLiteral("--help")},
              QStringList{QStringLiteral("--out"), QStringLiteral("o"), QStringLiteral("-h")},
              QStringList{QStringLiteral("--bad"), QStringLiteral("x.csv"), QStringLiteral("--help")}}) {
            const Run r = runConvert(args, m_dir.path());
            QCOMPARE(r.code, 0);
            // stdout starts with the usage line and names every listed option and the exit-status
            // section. stderr stays empty.
            QVERIFY(r.out.startsWith(
                QStringLiteral("usage: pellarin-convert [--drop-notes] [--release DATE] --out DIR FILE...\n")));
            for (const char *option :
                 {"--out DIR", "--update DIR", "--drop-notes", "--release DATE", "--help", "--version", "Exit status"})
                QVERIFY2(r.out.contains(QLatin1StringView(option)), option);
            QCOMPARE(r.err, QString());
        }
        // --version after an input still wins.
        const Run r = runConvert({QStringLiteral("x.csv"), QStringLiteral("--version")});
        QCOMPARE(r.code, 0);
        // Exactly two lines: the name with a three-part version number, then "data: " followed by
        // some text.
        QVERIFY(QRegularExpression(QStringLiteral("^pellarin-convert \\d+\\.\\d+\\.\\d+\ndata: .+\n$")).match(r.out).hasMatch());
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestConvert)
#include "test_convert.moc"

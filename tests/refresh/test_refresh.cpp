// pellarin-convert --refresh from the outside, against a server of the
// test's own on the loopback interface (server.py) and local folders: what
// the data root and its "current" link hold afterwards, the messages and the
// exit status; and loads that run while releases are switched under them.

#include "common/process.h"
#include "convert/inputfile.h"
#include "data/datafile.h"
#include "fixtures.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <atomic>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
using testprocess::Run;

// Both paths come from the build: the bundled release's folder, which bundledRoot links as a data
// root's current release, and the folder holding the Japan Post archives that the web fixtures are
// made from.
const QString BundledData = QStringLiteral(PELLARIN_SAMPLES_DIR);
const QString JapanPost = QStringLiteral(PELLARIN_JAPANPOST);
// The bundled release's record count (all 94 files).
constexpr qsizetype BundledRecords = 146926;

// Gives an empty array when the file cannot be opened, so snapshot hashes an unreadable file as if
// it were empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A zip archive of one member, its DOS date and time set to `date` 09:57.
void writeZip(const QString &path, const QByteArray &member, const QByteArray &bytes, QDate date)
{
    // The folder is made first because zip_open only creates the archive file itself; ZIP_TRUNCATE
    // replaces an archive already at the path.
    QDir().mkpath(QFileInfo(path).path());
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        qFatal("cannot create %s", qPrintable(path));
    // With freep 0 the source borrows `bytes` without taking ownership, and libzip reads sources
    // when the archive is closed, so the caller's array must outlive the zip_close below.
    zip_source_t *src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    const zip_int64_t i = zip_file_add(z, member.constData(), src, 0);
    // DOS packing: years since 1980 in bits 9 to 15, month in bits 5 to 8, day in bits 0 to 4; the
    // time holds hour 9 in bits 11 to 15 and minute 57 in bits 5 to 10, seconds zero. The tests
    // below expect the new release folder to be named after this date.
    const auto dosDate = zip_uint16_t(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    const auto dosTime = zip_uint16_t((9 << 11) | (57 << 5));
    if (i < 0 || zip_file_set_dostime(z, zip_uint64_t(i), dosTime, dosDate, 0) != 0)
        qFatal("zip: %s", zip_strerror(z));
    if (zip_close(z) != 0)
        qFatal("zip_close: %s", zip_strerror(z));
}

void copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).path());
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s", qPrintable(from));
}

// What a folder holds, links not followed: relative path -> "dir", "link
// TARGET" or the file's SHA-256. The lock file does not count.
std::map<QString, QByteArray> snapshot(const QString &dir)
{
    // A sorted map keyed by relative path, so two snapshots are equal only when the same entries
    // hold the same content, whatever order the iterator walks in.
    std::map<QString, QByteArray> tree;
    // Hidden and System are included so dot entries such as .current.new and links whose target is
    // gone are listed too.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(dir).relativeFilePath(path);
        // Skipped because a refresh may leave its lock file behind even when it changes nothing
        // else; every successful run below ends with .lock in the root.
        if (rel == u".lock")
            continue;
        const QFileInfo info(path);
        // Checked before isDir, which follows links: the current link is recorded by its target
        // text, so relinking shows as a change while the release it points at is not walked.
        if (info.isSymLink()) {
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            // readlink does not end the target with NUL, so its return value is the length; a
            // failed call (-1) is clamped to 0 and gives just "link ".
            tree[rel] = "link " + QByteArray(target, int(std::max<ssize_t>(n, 0)));
        } else if (info.isDir()) {
            tree[rel] = "dir";
        } else {
            // Files are compared by content hash, so a rewrite with equal bytes counts as no
            // change.
            tree[rel] = QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex();
        }
    }
    return tree;
}

QString linkTarget(const QString &link)
{
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    // Empty when the path is not a link or is missing. Targets come back as written, which lets
    // the tests tell a bare release folder name from the bundled release's absolute path.
    return n < 0 ? QString() : QFile::decodeName(QByteArray(target, int(n)));
}

QStringList entries(const QString &dir)
{
    // Sorted by name and including dot entries, so the tests can compare a root's whole listing,
    // .lock included, with one literal list.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The records of the files listed, loaded as the window loads them, as
// "number|text"; an empty list when a file was not read.
QStringList loaded(const QStringList &files)
{
    // Loaded through FileReload the way the window does: an empty entry ahead of the paths and the
    // path count after them, as every call in this file passes them.
    RecordTable table;
    // Any file not read empties the whole result, so a comparison cannot pass on a partial load.
    for (const FileLoadResult &r : FileReload(table, QStringList{QString()} + files, files.size()))
        if (r.outcome != FileOutcome::Read)
            return {};
    QStringList records;
    for (qsizetype i = 1; i <= table.DataCount(); ++i)
        records += table.DataNums(i).toString() + u'|' + table.DataTexts(i).toString();
    return records;
}

// The bundled data's file names, as the installed defaults list them.
QStringList dataFileNames()
{
    // Two kinds times 47 numbers give 94 names: "01.qnr" to "47.qnr", then "jigyosyo-01.qnr" to
    // "jigyosyo-47.qnr", the 94 files the refresh messages count.
    QStringList names;
    for (const char *kind : {"", "jigyosyo-"})
        for (int n = 1; n <= 47; ++n)
            names += QLatin1String(kind) + QStringLiteral("%1.qnr").arg(n, 2, 10, QLatin1Char('0'));
    return names;
}

QStringList under(const QString &dir, const QStringList &names)
{
    QStringList paths;
    for (const QString &n : names)
        paths += dir + u'/' + n;
    return paths;
}

// KEN_ALL.CSV's line holding `code`, within `csv`: [start, end) without its CR LF.
std::pair<qsizetype, qsizetype> lineOf(const QByteArray &csv, const QByteArray &code)
{
    // The quotes and commas on both sides make the match a whole quoted field rather than part of
    // a longer number.
    const qsizetype at = csv.indexOf(",\"" + code + "\",");
    if (at < 0)
        qFatal("no row of %s", code.constData());
    // For the first line lastIndexOf gives -1, so the start becomes 0. The end is the CR of that
    // row, so callers add 2 to take its CR LF as well.
    const qsizetype start = csv.lastIndexOf('\n', at) + 1;
    return {start, csv.indexOf('\r', at)};
}

QByteArray kenAllRow(const QString &code, const QString &town)
{
    // A full address row with fixed Tokyo fields and only the code and town substituted, ended
    // with CR LF and encoded as code page 932 like the published file.
    return fixtures::cp932(
        QStringLiteral(
            "13101,\"100  \",\"%1\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾍﾟﾗﾘﾝ\",\"東京都\",\"千代田区\",\"%2\",0,0,0,0,0,0\r\n")
            .arg(code, town));
}

// A small release: `prefectures` prefectures of `towns` towns each, every
// town named with `mark`, and an office per prefecture.
std::pair<QByteArray, QByteArray> smallRelease(const QString &mark, int prefectures, int towns)
{
    // Example: prefecture 5, town 12 gives the local government code "05101", the postal code
    // "0050012" under the old code "005", the town name with the mark and then 12, and the office
    // code "0059999".
    QString addresses, offices;
    for (int p = 1; p <= prefectures; ++p) {
        const QString gov = QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0')) + QStringLiteral("101");
        const QString pref = QStringLiteral("県%1").arg(p);
        for (int t = 0; t < towns; ++t) {
            const QString code = QStringLiteral("%1%2").arg(p, 3, 10, QLatin1Char('0')).arg(t, 4, 10, QLatin1Char('0'));
            // The mark goes into every town name, so a loaded record shows which of two releases
            // it came from.
            addresses += QStringLiteral("%1,\"%2  \",\"%3\",\"ｱ\",\"ｲ\",\"ｳ\",\"%4\",\"市\",\"町%5%6\",0,0,0,0,0,0\r\n")
                             .arg(gov, code.left(3), code, pref, mark)
                             .arg(t);
        }
        offices += QStringLiteral("%1,\"ｱ\",\"会社%2\",\"%3\",\"市\",\"町\",\"１\",\"%4\",\"%5  \",\"局\",0,0,0\r\n")
                       .arg(gov, mark, pref, QStringLiteral("%1%2").arg(p, 3, 10, QLatin1Char('0')).arg(9999),
                            QStringLiteral("%1").arg(p, 3, 10, QLatin1Char('0')));
    }
    // Each text is encoded once at the end so the CSV keeps its CR LF endings in code page 932.
    return {fixtures::cp932(addresses), fixtures::cp932(offices)};
}

}  // namespace

class TestRefresh : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // The loopback HTTP server started in initTestCase and killed in cleanupTestCase; it serves
    // the web folder built there.
    QProcess m_server;
    QString m_base;  // http://127.0.0.1:PORT/
    // Incremented by bundledRoot so each test gets a fresh root folder.
    int m_serial = 0;

    QString web(const QString &name) const { return m_dir.filePath(QStringLiteral("web/") + name); }

    // A new data root whose current release is the bundled data, linked
    // absolutely, as the package links it.
    QString bundledRoot()
    {
        const QString root = m_dir.filePath(QStringLiteral("root%1").arg(++m_serial));
        QDir().mkpath(root);
        // The absolute link means the current release lies outside the root, so no folder in the
        // root holds it before the first refresh.
        QFile::link(BundledData, root + QStringLiteral("/current"));
        return root;
    }

    Run refresh(const QString &root, const QStringList &args, const QByteArray &timeout = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both spellings set so a proxy from the environment cannot intercept the loopback
        // requests.
        env.insert(QStringLiteral("NO_PROXY"), QStringLiteral("*"));
        env.insert(QStringLiteral("no_proxy"), QStringLiteral("*"));
        // Set only when given; the stalled-server case passes "1" so the refresh gives up quickly.
        if (!timeout.isEmpty())
            env.insert(QStringLiteral("PELLARIN_REFRESH_TIMEOUT"), QString::fromLatin1(timeout));
        return testprocess::run(QStringLiteral(PELLARIN_CONVERT),
                                QStringList{QStringLiteral("--refresh"), QStringLiteral("--data-root"), root} + args,
                                120000, {}, env);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The first member's bytes of the published address archive, which the newer releases
        // below are edited from.
        const QByteArray kenAll = convert::readInput(JapanPost + QStringLiteral("/ken_all.zip")).at(0).bytes;
        const QString jigyosyo = JapanPost + QStringLiteral("/jigyosyo.zip");

        // The bundled release as Japan Post published it.
        for (const char *name : {"ken_all.zip", "jigyosyo.zip"})
            copyFile(JapanPost + u'/' + QLatin1String(name), web(QStringLiteral("same/")) + QLatin1String(name));
        // A month later: a town added, one renamed.
        QByteArray newer = kenAll;
        // The row of 1000001 is replaced, including its CR LF, and one row is appended: one more
        // record than the bundled release, which the first refresh message expects.
        const auto [start, end] = lineOf(newer, "1000001");
        newer.replace(start, end - start + 2, kenAllRow(QStringLiteral("1000001"), QStringLiteral("千代田（新）")));
        newer += kenAllRow(QStringLiteral("1000099"), QStringLiteral("ペラリン町"));
        writeZip(web(QStringLiteral("newer/ken_all.zip")), "KEN_ALL.CSV", newer, QDate(2026, 6, 26));
        copyFile(jigyosyo, web(QStringLiteral("newer/jigyosyo.zip")));
        // Another of the same date, a town more.
        writeZip(web(QStringLiteral("newer2/ken_all.zip")), "KEN_ALL.CSV",
                 newer + kenAllRow(QStringLiteral("1000098"), QStringLiteral("ペラリン東町")), QDate(2026, 6, 26));
        copyFile(jigyosyo, web(QStringLiteral("newer2/jigyosyo.zip")));
        // Hokkaido's first rows only.
        writeZip(web(QStringLiteral("shrunk/ken_all.zip")), "KEN_ALL.CSV", kenAll.left(kenAll.indexOf("\r\n01102,")),
                 QDate(2026, 7, 26));
        copyFile(jigyosyo, web(QStringLiteral("shrunk/jigyosyo.zip")));
        // A download broken off half way.
        QByteArray whole = readAll(web(QStringLiteral("newer/ken_all.zip")));
        QDir().mkpath(web(QStringLiteral("truncated")));
        fixtures::writeBytes(web(QStringLiteral("truncated")), QStringLiteral("ken_all.zip"),
                             whole.left(whole.size() / 2));
        copyFile(jigyosyo, web(QStringLiteral("truncated/jigyosyo.zip")));
        // The archives under each other's names; one missing; not a zip.
        copyFile(jigyosyo, web(QStringLiteral("swapped/ken_all.zip")));
        copyFile(web(QStringLiteral("newer/ken_all.zip")), web(QStringLiteral("swapped/jigyosyo.zip")));
        copyFile(web(QStringLiteral("newer/ken_all.zip")), web(QStringLiteral("onlyken/ken_all.zip")));
        QDir().mkpath(web(QStringLiteral("notzip")));
        fixtures::writeBytes(web(QStringLiteral("notzip")), QStringLiteral("ken_all.zip"), "<html>moved</html>\n");
        copyFile(jigyosyo, web(QStringLiteral("notzip/jigyosyo.zip")));

        // The server prints its port as the first line of its output; the loop waits up to ten
        // seconds per read until a whole line is there.
        m_server.start(QStringLiteral(PELLARIN_PYTHON), {QStringLiteral(PELLARIN_SERVER), web(QString())});
        QVERIFY(m_server.waitForStarted());
        while (!m_server.canReadLine())
            QVERIFY2(m_server.waitForReadyRead(10000), "the test server gave no port");
        const int port = m_server.readLine().trimmed().toInt();
        QVERIFY(port > 0);
        m_base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    }

    void cleanupTestCase()
    {
        m_server.kill();
        m_server.waitForFinished();
    }

    // Newer, newer again of the same date, older from a local folder, then
    // a far smaller one forced: each switch keeps the release before it and
    // removes older ones, and nothing that is not a release folder.
    void releasesInTurn()
    {
        // A plain folder and a link named like a release, pointing outside the root, check that
        // pruning removes only release folders and never enters a link's target.
        const QString root = bundledRoot();
        QDir(root).mkdir(QStringLiteral("notes"));
        const QString outside = m_dir.filePath(QStringLiteral("outside"));
        QDir().mkpath(outside);
        fixtures::writeBytes(outside, QStringLiteral("keep"), "kept");
        QFile::link(outside, root + QStringLiteral("/2020-01-01"));
        // The paths go through the current link, so each later load follows whichever release it
        // points at.
        const QStringList current = under(root + QStringLiteral("/current"), dataFileNames());

        Run r = refresh(root, {QStringLiteral("--from"), m_base + QStringLiteral("newer")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.errLines(),
                 QStringList{QStringLiteral("pellarin-convert: release 2026-06-26 in place (%1/2026-06-26): 94 files, "
                                            "%2 records (1 more than the %3 before)")
                                 .arg(root)
                                 .arg(BundledRecords + 1)
                                 .arg(BundledRecords)});
        // The link is relative to the root, a bare folder name, unlike the bundled release's
        // absolute link.
        QCOMPARE(linkTarget(root + QStringLiteral("/current")), QStringLiteral("2026-06-26"));
        QStringList records = loaded(current);
        QCOMPARE(records.size(), BundledRecords + 1);
        QVERIFY(records.contains(QStringLiteral("100-0099|東京都千代田区ペラリン町")));
        QVERIFY(records.contains(QStringLiteral("100-0001|東京都千代田区千代田（新）")));
        QVERIFY(!records.contains(QStringLiteral("100-0001|東京都千代田区千代田")));
        QVERIFY(readAll(root + QStringLiteral("/current/13.qnr"))
                    .contains(";source: KEN_ALL.CSV in ken_all.zip, Japan Post's release dated 2026-06-26"));
        QCOMPARE(QFileInfo(root + QStringLiteral("/2026-06-26/13.qnr")).permissions() & QFile::ReadOther,
                 QFile::ReadOther);

        // Japan Post's date unchanged, the records not: a name of its own.
        r = refresh(root, {QStringLiteral("--from"), m_base + QStringLiteral("newer2/")});
        QCOMPARE(r.code, 0);
        // The same Japan Post date with different records cannot reuse the folder name, so ".2" is
        // added.
        QCOMPARE(linkTarget(root + QStringLiteral("/current")), QStringLiteral("2026-06-26.2"));
        QVERIFY(loaded(current).contains(QStringLiteral("100-0098|東京都千代田区ペラリン東町")));

        r = refresh(root, {QStringLiteral("--from"), web(QStringLiteral("same"))});
        QCOMPARE(r.code, 0);
        // After newer (+1) and newer2 (+1) the current count is the bundled count plus 2; the
        // published data brings it back down by 2.
        QVERIFY2(r.err.contains(QStringLiteral("(2 fewer than the %1 before)").arg(BundledRecords + 2)),
                 qPrintable(r.err));
        QCOMPARE(linkTarget(root + QStringLiteral("/current")), QStringLiteral("2026-05-26"));
        QCOMPARE(loaded(current), loaded(under(BundledData, dataFileNames())));
        // The release before the current one is kept and the first newer folder removed; the link
        // and the notes folder stay.
        QCOMPARE(entries(root),
                 (QStringList{QStringLiteral(".lock"), QStringLiteral("2020-01-01"), QStringLiteral("2026-05-26"),
                              QStringLiteral("2026-06-26.2"), QStringLiteral("current"), QStringLiteral("notes")}));

        // Without --force this release is refused, as the failure cases show.
        r = refresh(root, {QStringLiteral("--from"), m_base + QStringLiteral("shrunk"), QStringLiteral("--force")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(QStringLiteral("fewer than the %1 before").arg(BundledRecords)), qPrintable(r.err));
        QCOMPARE(entries(root),
                 (QStringList{QStringLiteral(".lock"), QStringLiteral("2020-01-01"), QStringLiteral("2026-05-26"),
                              QStringLiteral("2026-07-26"), QStringLiteral("current"), QStringLiteral("notes")}));
        QCOMPARE(readAll(outside + QStringLiteral("/keep")), QByteArray("kept"));
        // 48 entries: one Hokkaido address file plus the 47 office files, the office archive being
        // the full one.
        QCOMPARE(entries(root + QStringLiteral("/2026-07-26")).size(), 48);  // Hokkaido's and the 47 office files
    }

    // The release in use again: nothing changes.
    void alreadyCurrent()
    {
        const QString root = bundledRoot();
        // Taken before the run so the comparison shows that nothing at all was written apart from
        // the lock file.
        const auto before = snapshot(root);
        const Run r = refresh(root, {QStringLiteral("--from"), m_base + QStringLiteral("same/")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.errLines(),
                 QStringList{QStringLiteral("pellarin-convert: already current (release 2026-05-26): "
                                            "%1 records in 94 files, nothing changed")
                                 .arg(BundledRecords)});
        QCOMPARE(snapshot(root), before);
    }

    void failuresChangeNothing_data()
    {
        QTest::addColumn<QString>("from");  // "@" stands for the server's address
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QByteArray>("timeout");
        const QByteArray none;
        QTest::newRow("truncated archive")
            << QStringLiteral("@truncated")
            << QStringList{QStringLiteral("@truncated/ken_all.zip: "), QStringLiteral("damaged zip archive")} << none;
        QTest::newRow("most rows missing")
            << QStringLiteral("@shrunk")
            << QStringList{QStringLiteral("/current: the new release (2026-07-26) has "),
                           QStringLiteral("fewer than the %1 of the current one").arg(BundledRecords),
                           QStringLiteral("--force")}
            << none;
        QTest::newRow("stalled server") << QStringLiteral("@stall/")
                                        << QStringList{QStringLiteral("@stall/ken_all.zip: timed out")}
                                        << QByteArray("1");
        QTest::newRow("not found") << QStringLiteral(
            "@missing/") << QStringList{QStringLiteral("@missing/ken_all.zip: the server answered HTTP status 404")}
                                   << none;
        QTest::newRow("no end") << QStringLiteral("@endless/")
                                << QStringList{QStringLiteral("@endless/ken_all.zip: larger than 64 MiB")} << none;
        QTest::newRow("nothing listens") << QStringLiteral("http://127.0.0.1:1/")
                                         << QStringList{QStringLiteral("http://127.0.0.1:1/ken_all.zip: ")} << none;
        QTest::newRow("archives swapped")
            << QStringLiteral("web/swapped")
            << QStringList{QStringLiteral("office rows (JIGYOSYO layout) where Japan Post's addresses belong")} << none;
        QTest::newRow("archive missing") << QStringLiteral("web/onlyken")
                                         << QStringList{QStringLiteral("onlyken/jigyosyo.zip: cannot read")} << none;
        QTest::newRow("not a zip") << QStringLiteral("web/notzip")
                                   << QStringList{QStringLiteral("notzip/ken_all.zip: not a zip archive")} << none;
        // A folder where the new link is made, left by someone else.
        QTest::newRow("new link's place taken") << QStringLiteral("web/newer")
                                                << QStringList{QStringLiteral("/.current.new: cannot remove")} << none;
    }

    void failuresChangeNothing()
    {
        QFETCH(QString, from);
        QFETCH(QStringList, said);
        QFETCH(QByteArray, timeout);
        // "@" becomes the server's address and "web/" the local web folder, so one table covers
        // both downloads and local folders.
        from.replace(u'@', m_base).replace(QStringLiteral("web/"), web(QString()));
        const QString root = bundledRoot();
        if (QByteArrayView(QTest::currentDataTag()) == "new link's place taken")
            QDir(root).mkpath(QStringLiteral(".current.new/in the way"));
        const auto before = snapshot(root);
        const Run r = refresh(root, {QStringLiteral("--from"), from}, timeout);
        // Every case fails with status 1 and a message starting with the program's name, and the
        // root compares equal to its snapshot.
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith(QStringLiteral("pellarin-convert: ")), qPrintable(r.err));
        // Each needle is a copy, so replacing "@" in it leaves the table untouched.
        for (QString s : said)
            QVERIFY2(r.err.contains(s.replace(u'@', m_base)), qPrintable(r.err));
        QCOMPARE(snapshot(root), before);
    }

    // A first refresh needs no current link; a second run waits for the first.
    void firstRefreshWaitsForAnother()
    {
        const QString root = m_dir.filePath(QStringLiteral("first"));
        QDir().mkpath(root);
        // O_CLOEXEC keeps the child from inheriting the descriptor; an inherited copy would share
        // the lock and keep it held after the close below.
        const int lock = ::open(QFile::encodeName(root + QStringLiteral("/.lock")).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(lock >= 0 && ::flock(lock, LOCK_EX) == 0);
        QProcess p;
        p.start(QStringLiteral(PELLARIN_CONVERT),
                {QStringLiteral("--refresh"), QStringLiteral("--data-root"), root, QStringLiteral("--from"),
                 web(QStringLiteral("shrunk"))});
        p.setReadChannel(QProcess::StandardError);
        QByteArray err;
        // Reads standard error until the waiting message appears or twenty seconds pass without
        // output.
        while (!err.contains("another refresh is running") && p.waitForReadyRead(20000))
            err += p.readAllStandardError();
        QVERIFY2(err.contains(": another refresh is running; waiting for it to end"), err.constData());
        // Only the lock exists while it is held, so the waiting run has written nothing yet.
        QCOMPARE(entries(root), QStringList{QStringLiteral(".lock")});
        ::close(lock);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        err += p.readAllStandardError();
        QVERIFY2(err.contains("in place (" + QFile::encodeName(root) + "/2026-07-26)"), err.constData());
        // With no current link the message compares against no data instead of a previous count.
        QVERIFY2(err.contains("(no data before)"), err.constData());
        QCOMPARE(linkTarget(root + QStringLiteral("/current")), QStringLiteral("2026-07-26"));
    }

    // Without write access: said, with the way to run it.
    void noWriteAccess()
    {
        const QString parent = m_dir.filePath(QStringLiteral("locked"));
        const QString root = parent + QStringLiteral("/root");
        QDir().mkpath(root);
        QFile::link(BundledData, root + QStringLiteral("/current"));
        // The parent and the temporary folder are left readable and traversable by everyone, while
        // the root loses every write bit.
        QFile::setPermissions(parent,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                  | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        QFile::setPermissions(m_dir.path(), QFile::permissions(parent));
        QFile::setPermissions(root,
                              QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                  | QFile::ExeGroup);
        QStringList command{QStringLiteral(PELLARIN_CONVERT), QStringLiteral("--refresh"),
                            QStringLiteral("--data-root"),    root,
                            QStringLiteral("--from"),         web(QStringLiteral("same"))};
        if (::geteuid() == 0) {
            // Root without its capabilities: the folder's own permission bits
            // hold, and the build tree stays reachable wherever it lies (a
            // user such as nobody may not even reach a build under /root).
            if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
                QSKIP("run as root without setpriv: no way to lack write access");
            // setpriv drops every capability from the bounding and inheritable sets, so root no
            // longer overrides permission bits and the root folder's missing write bit applies.
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--bounding-set=-all"),
                                  QStringLiteral("--inh-caps=-all"), QStringLiteral("--")}
                + command;
        }
        const auto before = snapshot(root);
        const Run r = testprocess::run(command.front(), command.mid(1), 60000);
        // Write access is restored right after the run, before any check can end the test, so the
        // temporary folder can still be removed.
        QFile::setPermissions(root, QFile::permissions(parent));
        QCOMPARE(r.code, 1);
        QVERIFY2(
            r.err.startsWith(QStringLiteral("pellarin-convert: %1: no write access to the data folder: ").arg(root)),
            qPrintable(r.err));
        QVERIFY2(r.err.endsWith(
                     QStringLiteral("; run it as root: sudo pellarin-convert --refresh --data-root %1\n").arg(root)),
                 qPrintable(r.err));
        QCOMPARE(snapshot(root), before);
    }

    // Loads running while refreshes switch between two releases: every load
    // reads one whole release.
    void readerSeesOneRelease()
    {
        // 47 prefectures of 20 towns each: 940 address records per release, which is the only
        // count a complete load may have.
        const int prefectures = 47;
        for (const auto &[mark, date] :
             {std::pair{QStringLiteral("Ａ"), QDate(2026, 1, 1)}, std::pair{QStringLiteral("Ｂ"), QDate(2026, 2, 1)}}) {
            const auto [addresses, offices] = smallRelease(mark, prefectures, 20);
            const QString folder = web(QStringLiteral("small") + mark);
            writeZip(folder + QStringLiteral("/ken_all.zip"), "KEN_ALL.CSV", addresses, date);
            writeZip(folder + QStringLiteral("/jigyosyo.zip"), "JIGYOSYO.CSV", offices, date);
        }
        const QString root = m_dir.filePath(QStringLiteral("switching"));
        QDir().mkpath(root);
        const Run first = refresh(root, {QStringLiteral("--from"), web(QStringLiteral("smallＡ"))});
        QVERIFY2(first.code == 0, qPrintable(first.err));

        QStringList files;
        for (int p = 1; p <= prefectures; ++p)
            files += QStringLiteral("%1/current/%2.qnr").arg(root).arg(p, 2, 10, QLatin1Char('0'));
        std::atomic<bool> done{false};
        std::atomic<int> loads{0}, mixed{0}, incomplete{0};
        // Loads run on this thread until done is set; the counters are atomic because the main
        // thread reads them after the join.
        std::thread reader([&] {
            RecordTable table;
            while (!done) {
                FileReload(table, QStringList{QString()} + files, files.size());
                qsizetype marked = 0;
                for (qsizetype i = 1; i <= table.DataCount(); ++i)
                    marked += table.DataTexts(i).contains(u'Ａ');
                // A short count means a load saw a partial release; a count of marked records
                // other than 0 or 940 means it mixed the two releases.
                if (table.DataCount() != prefectures * 20)
                    ++incomplete;
                else if (marked != 0 && marked != table.DataCount())
                    ++mixed;
                ++loads;
            }
        });
        // The first refresh installed Ａ, so even turns switch to Ｂ and odd ones back to Ａ: twelve
        // switches, each moving the link.
        for (int i = 0; i < 12; ++i) {
            const Run r = refresh(
                root, {QStringLiteral("--from"), web(i % 2 ? QStringLiteral("smallＡ") : QStringLiteral("smallＢ"))});
            if (r.code != 0)
                qWarning("%s", qPrintable(r.err));
            QCOMPARE(r.code, 0);
        }
        done = true;
        reader.join();
        QCOMPARE(incomplete.load(), 0);
        QCOMPARE(mixed.load(), 0);
        // More loads than refreshes shows the reader actually overlapped the switches.
        QVERIFY(loads > 12);
        // Only the current release and the one before it remain after twelve switches.
        QCOMPARE(entries(root),
                 (QStringList{QStringLiteral(".lock"), QStringLiteral("2026-01-01"), QStringLiteral("2026-02-01"),
                              QStringLiteral("current")}));
    }
};

// No GUI application is needed: the tests run processes, files and a thread.
QTEST_GUILESS_MAIN(TestRefresh)
#include "test_refresh.moc"

// The settings store and the load and save of the program-wide settings,
// each case over a store in a temporary XDG_CONFIG_HOME.

#include "settings/programsettings.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <memory>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Passed to every loadSettings call as the program's folder; the cases expect DataDir to fall back
// to it whenever the file holds no DataFile/Dir key.
const QString ProgramDir = QStringLiteral("/opt/pellarin/bin");

// Gives 0 when stat fails. writeReplacesFileWhole compares inode numbers to tell a file rewritten
// in place from a new file renamed onto the same name.
ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A file that is missing or unreadable yields an empty array, so the checks treat "no file" and
// "empty file" alike.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, so a settings file can be seeded in a fresh config home before
// any store has made the application folder. If the open fails, QVERIFY records the failure and
// returns from this helper only.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The lines of one [section] of an INI text, in file order.
QStringList sectionLines(const QByteArray &ini, const QString &section)
{
    // A header line switches collection on only when it names this section, so any other header
    // ends it. Example: "[A]\nx=1\n[B]\ny=2" with section "A" gives {"x=1"}. A repeated header
    // switches collection on again, and the lines of both copies are joined.
    QStringList out;
    bool inside = false;
    // Only '\n' splits lines, so a CRLF file's lines keep their '\r'. The cases pass only files
    // written by the store here.
    for (const QString &line : QString::fromUtf8(ini).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inside = line == QLatin1Char('[') + section + QLatin1Char(']');
        else if (inside && !line.isEmpty())
            out << line;
    }
    return out;
}

// Counts the events on one file name in a folder, as the kernel reports them.
class DirWatch
{
public:
    // Non-blocking, so take() can read until the queue is empty; read then returns -1 and the loop
    // stops instead of waiting.
    explicit DirWatch(const QString &dir) : m_fd(inotify_init1(IN_NONBLOCK))
    {
        // The watch is on the folder, not the file. It still sees the name after a rename puts a
        // new inode under it, and IN_MOVED_TO is reported only on a directory watch.
        inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_MODIFY | IN_CREATE | IN_MOVED_TO);
    }
    ~DirWatch() { ::close(m_fd); }

    // Events on name since the last call: {modified in place, created in place, renamed onto}.
    std::array<int, 3> take(const QByteArray &name)
    {
        // Counter order matches the comment above: in-place modify, create, rename onto the name.
        std::array<int, 3> n{0, 0, 0};
        // The alignment lets the buffer be read as inotify_event records through the cast below.
        alignas(inotify_event) char buf[8192];
        ssize_t len;
        // Drains every queued batch, so events left over from an earlier call can't be counted
        // later.
        while ((len = ::read(m_fd, buf, sizeof buf)) > 0) {
            for (char *p = buf; p < buf + len;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                // Events with len 0 concern the watched folder itself and have no name. The kernel
                // pads names with NULs, so comparing as a C string matches the exact name. Events
                // on a temporary file under another name are not counted.
                if (e->len && name == e->name) {
                    n[0] += (e->mask & IN_MODIFY) != 0;
                    n[1] += (e->mask & IN_CREATE) != 0;
                    n[2] += (e->mask & IN_MOVED_TO) != 0;
                }
                // Each record is the fixed header followed by len name bytes, so this steps to the
                // next record in the same read.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return n;
    }

private:
    int m_fd;
};

// A literal with embedded NUL bytes.
template <std::size_t N>
QByteArray bytes(const char (&literal)[N])
{
    // N counts the NUL the compiler appends to the literal. N - 1 drops only that NUL and keeps
    // the embedded ones, which a QByteArray built from a bare const char* would cut at the first
    // NUL.
    return QByteArray(literal, N - 1);
}

// What one loadSettings call yields: the program settings it fills in, plus the window position it
// returns.
struct Loaded {
    ProgramSettings s;
    StoredPosition pos;
};

Loaded load()
{
    Loaded l;
    // Seeds non-empty values first, so each case shows that loadSettings replaces the list and
    // folder rather than leaving what was there.
    l.s.DataFiles = QStringList{u"stale"_s};
    l.s.DataDir = QStringLiteral("stale");
    // A default-constructed store reads the settings file under the current XDG_CONFIG_HOME.
    l.pos = loadSettings(SettingsStore(), l.s, ProgramDir);
    return l;
}

ProgramSettings listOf(const QStringList &files)
{
    ProgramSettings s;
    // Built in the shape loadSettings gives: entry 0 is an empty placeholder and the files follow
    // from index 1. DataFileCount is the number of files, not the list size. For example,
    // listOf({"/a","/b"}) gives DataFiles {"", "/a", "/b"} with count 2.
    s.DataFiles = QStringList{QString()} + files;
    s.DataFileCount = qint16(files.size());
    s.DataDir = QStringLiteral("/data/dir");
    return s;
}

}  // namespace

// QtTest runs each private slot as a case, with init before it and cleanup after it. Every case
// therefore starts in its own empty configuration folder.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    // A fresh configuration folder, set as XDG_CONFIG_HOME.
    QString newConfigHome()
    {
        // The folder is kept alive in m_dirs until cleanup, so earlier homes and their files still
        // exist after a case switches to a new one.
        m_dirs.push_back(std::make_unique<QTemporaryDir>());
        const QString path = m_dirs.back()->path();
        // Stores read the variable when constructed, as fileNameFollowsEnvironment checks, so a
        // store made before this call keeps its old path. Callers that want iniPath() to follow
        // must also set m_home.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path));
        return path;
    }

    // Must equal the store's own fileName(), which the first case checks, so every other case can
    // inspect the file directly.
    QString iniPath() const { return m_home + QStringLiteral("/Pellarin/Pellarin.ini"); }

    // Moves to a copy of the current file in a new folder, so that the next
    // store parses it from disk instead of reusing what this process holds.
    void reparse()
    {
        // The bytes are read before m_home changes, since iniPath() depends on m_home.
        const QByteArray bytes = contents(iniPath());
        m_home = newConfigHome();
        writeFile(iniPath(), bytes);
    }

    // Each entry has the form "Section/Key=Value", split at the first '/' and the first '='. For
    // example, "DataFile/File1=/a.qnr" has the slash at 8 and '=' at 14, giving section
    // "DataFile", key "File1" and value "/a.qnr". Later slashes or '=' signs stay in the value.
    void store(const QStringList &entries)
    {
        // Local, so the store is gone before load() builds its own.
        SettingsStore st;
        for (const QString &e : entries) {
            const qsizetype slash = e.indexOf(QLatin1Char('/'));
            const qsizetype eq = e.indexOf(QLatin1Char('='));
            st.write(e.left(slash), e.mid(slash + 1, eq - slash - 1), e.mid(eq + 1));
        }
    }

    // Owns every temporary folder made in the current case; clearing it removes them from disk.
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
    // The folder that XDG_CONFIG_HOME points at for the stores built next.
    QString m_home;

private Q_SLOTS:
    void init() { m_home = newConfigHome(); }
    void cleanup() { m_dirs.clear(); }

    void fileNameFollowsEnvironment()
    {
        QCOMPARE(SettingsStore().fileName(), iniPath());
        SettingsStore().write(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
        QVERIFY(QFile::exists(iniPath()));

        // A second folder within the same process.
        const QString other = newConfigHome();
        QCOMPARE(SettingsStore().fileName(), other + QStringLiteral("/Pellarin/Pellarin.ini"));
        // The new folder has no file, so the default comes back: nothing read from the first
        // folder carries over.
        QCOMPARE(SettingsStore().read(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("none")),
                 QStringLiteral("none"));

        // Without XDG_CONFIG_HOME: ~/.config.
        const QByteArray oldHome = qgetenv("HOME");
        // HOME is put back before the comparison, so a failing QCOMPARE, which returns at once,
        // cannot leave it changed for later cases. The next init sets XDG_CONFIG_HOME again.
        qunsetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(other));
        const QString name = SettingsStore().fileName();
        qputenv("HOME", oldHome);
        QCOMPARE(name, other + QStringLiteral("/.config/Pellarin/Pellarin.ini"));
    }

    void firstRunDefaults()
    {
        const Loaded l = load();
        QCOMPARE(l.pos.WindowX, qint16(2000));
        QCOMPARE(l.pos.WindowY, qint16(1400));
        QCOMPARE(l.s.IncSerFlag, qint16(0));
        QCOMPARE(l.s.ClipSerFlag, qint16(0));
        QCOMPARE(l.s.DataSourceMode, qint16(0));
        QCOMPARE(l.s.DataFileCount, qint16(0));
        // Only the index-0 placeholder: the "stale" entries set by load() are gone.
        QCOMPARE(l.s.DataFiles, QStringList{QString()});
        QCOMPARE(l.s.DataDir, ProgramDir);
        // Reading creates nothing.
        QVERIFY(QDir(m_home).isEmpty());
    }

    // System-wide defaults: a user without a settings file starts with their
    // list; at exit the list is stored as any list; a user's own file, even
    // one that lists nothing, keeps them out.
    void installedDefaults()
    {
        QTemporaryDir share;
        const QString defaults = share.path() + QStringLiteral("/Pellarin.ini");
        // The values are quoted in the file. The comparison with listed below shows that the
        // quotes are dropped on read.
        writeFile(defaults,
                  "[DataFile]\nMaxDataFile=2\nFile1=\"/usr/share/pellarin/01.qnr\"\n"
                  "File2=\"/usr/share/pellarin/\xe6\x9d\xb1\xe4\xba\xac 13.qnr\"\n"
                  "[WindowStile]\nIncSerON=1\n");
        const QStringList listed{u"/usr/share/pellarin/01.qnr"_s, u"/usr/share/pellarin/東京 13.qnr"_s};

        Loaded first;
        StoredPosition pos;
        {
            // The second argument names a system-wide defaults file. defaultsFileName() reports it
            // while the user has no settings file of their own.
            SettingsStore st(QStringLiteral("Pellarin"), defaults);
            QCOMPARE(st.defaultsFileName(), defaults);
            pos = loadSettings(st, first.s, ProgramDir);
        }
        QCOMPARE(first.s.DataFileCount, qint16(2));
        QCOMPARE(first.s.DataFiles.mid(1), listed);
        QCOMPARE(first.s.IncSerFlag, qint16(1));
        // Keys absent from the defaults fall back as if there were no file at all.
        QCOMPARE(first.s.DataDir, ProgramDir);  // not in the defaults: the key's own default
        QCOMPARE(pos.WindowX, qint16(2000));
        QVERIFY(!QFile::exists(iniPath()));  // reading writes nothing

        // The first exit stores the list in the user's file.
        {
            SettingsStore st(QStringLiteral("Pellarin"), defaults);
            // The first store is closed before this one, which still reports the defaults until
            // writeSettings creates the user's file.
            writeSettings(st, first.s, 2000, 1400, 1110, 1470, first.s.IncSerFlag);
            // Once the user's file exists, the same store stops reporting the defaults.
            QVERIFY(st.defaultsFileName().isEmpty());
        }
        // Reading from a copy in a new folder makes the check depend on the text on disk only.
        reparse();
        QStringList stored = sectionLines(contents(iniPath()), u"DataFile"_s);
        // Sorted, so the check covers the keys and values but not their order in the file.
        stored.sort();
        QCOMPARE(stored,
                 (QStringList{u"Dir=/opt/pellarin/bin"_s, u"File1=/usr/share/pellarin/01.qnr"_s,
                              u"File2=/usr/share/pellarin/東京 13.qnr"_s, u"MaxDataFile=2"_s}));

        // A user's own file that lists nothing stays empty.
        writeFile(iniPath(), "[DataFile]\nMaxDataFile=0\n");
        {
            SettingsStore st(QStringLiteral("Pellarin"), defaults);
            QVERIFY(st.defaultsFileName().isEmpty());
            ProgramSettings s;
            loadSettings(st, s, ProgramDir);
            QCOMPARE(s.DataFileCount, qint16(0));
            // The defaults' IncSerON=1 is ignored too: a user's file keeps out all of the
            // defaults, not only the list.
            QCOMPARE(s.IncSerFlag, qint16(0));
        }

        // Clear-all on a first run: the user's file holds only the zero count,
        // and the same store reads no more defaults.
        m_home = newConfigHome();
        {
            SettingsStore st(QStringLiteral("Pellarin"), defaults);
            clearStoredDataFiles(st);
            // Even though the defaults hold a File1, the clear leaves the store reading none.
            QCOMPARE(st.read(u"DataFile"_s, u"File1"_s, u"none"_s), u"none"_s);
        }
        QCOMPARE(sectionLines(contents(iniPath()), u"DataFile"_s), QStringList{u"MaxDataFile=0"_s});

        // A missing defaults file is no defaults.
        m_home = newConfigHome();
        // A defaults path with no file behind it counts as having no defaults.
        QVERIFY(SettingsStore(QStringLiteral("Pellarin"), share.path() + u"/none.ini"_s).defaultsFileName().isEmpty());

        // The installed defaults sit in share/<application> beside the program's bin/.
        QCOMPARE(SettingsStore::installedDefaultsFileName(),
                 QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/../share/pellarin/Pellarin.ini"_s));
    }

    // The data list as scripts/settingsfile.py writes it (the installed
    // defaults, the scripts and the tests write settings files with it) reads
    // back as written, whatever the paths hold.
    void listWrittenByTheSettingsFileScript()
    {
        QTemporaryDir share;
        const QString defaults = share.path() + QStringLiteral("/Pellarin.ini");
        const QStringList listed{u"/usr/share/pellarin/東京 13.qnr"_s, u" blank at both ends "_s, u"/a,b;c=d.qnr"_s,
                                 u"/quote\"and\\backslash"_s, u"/tab\there"_s, u"#hash"_s, u"[bracket]"_s,
                                 u"@String(typed)"_s, u"@@at"_s};
        QProcess p;
        // PELLARIN_PYTHON and PELLARIN_SETTINGS_FILE_SCRIPT come from the build. The script gets
        // the output path, a comment with INI-significant characters, and then the paths to list.
        // Those paths hold separators, quotes, backslashes, a tab, comment and section markers,
        // and the '@' prefix that QSettings uses for typed values.
        p.start(QStringLiteral(PELLARIN_PYTHON), QStringList{QStringLiteral(PELLARIN_SETTINGS_FILE_SCRIPT), defaults,
                                                            QStringLiteral("--comment"), u"a comment; with = signs"_s}
                                                     + listed);
        // Waits up to 30 seconds for the script; a timeout or a non-zero exit fails before any
        // loading.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);

        SettingsStore st(QStringLiteral("Pellarin"), defaults);
        ProgramSettings s;
        // m_home holds no user file, so the list comes through the defaults file the script wrote.
        loadSettings(st, s, ProgramDir);
        QCOMPARE(s.DataFileCount, qint16(listed.size()));
        QCOMPARE(s.DataFiles.mid(1), listed);
    }

    void loadNumbers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("expected");

        // The WindowX rows show values above 12000 reset to 2000; WindowY resets above 10000 to
        // 1400. Values below zero are kept down to -32768, so only the upper bound is checked.
        const QString x = QStringLiteral("WindowStile/WindowX");
        const QString y = QStringLiteral("WindowStile/WindowY");
        QTest::newRow("x 12000 kept") << x << "12000" << 12000;
        QTest::newRow("x 12001 reset") << x << "12001" << 2000;
        QTest::newRow("x 32767 reset") << x << "32767" << 2000;
        QTest::newRow("x -500 kept") << x << "-500" << -500;
        QTest::newRow("x -32768 kept") << x << "-32768" << -32768;
        QTest::newRow("x 0") << x << "0" << 0;
        QTest::newRow("y 10000 kept") << y << "10000" << 10000;
        QTest::newRow("y 10001 reset") << y << "10001" << 1400;
        QTest::newRow("y -500 kept") << y << "-500" << -500;

        // Not a 16-bit decimal integer: the default (and then the clamp).
        QTest::newRow("x 32768") << x << "32768" << 2000;
        // Just past the 16-bit range: the text is rejected rather than wrapped, so the default
        // applies before any clamp.
        QTest::newRow("x -32769") << x << "-32769" << 2000;
        QTest::newRow("x 99999999999999999999") << x << "99999999999999999999" << 2000;
        QTest::newRow("x empty") << x << "" << 2000;
        QTest::newRow("x blank") << x << " " << 2000;
        QTest::newRow("x word") << x << "abc" << 2000;
        QTest::newRow("x trailing junk") << x << "12x" << 2000;
        QTest::newRow("x fraction") << x << "1.5" << 2000;
        QTest::newRow("x hex") << x << "0x10" << 2000;
        QTest::newRow("x exponent") << x << "1e3" << 2000;
        QTest::newRow("x sign only") << x << "-" << 2000;
        QTest::newRow("x double sign") << x << "--5" << 2000;
        QTest::newRow("x inner blank") << x << "1 2" << 2000;
        // Unlike the plain spaces accepted below, a leading tab makes the text invalid.
        QTest::newRow("x tab") << x << "\t5" << 2000;
        // Only ASCII digits count.
        QTest::newRow("x fullwidth digits") << x << QStringLiteral("１２") << 2000;
        QTest::newRow("y word") << y << "true" << 1400;
        // Accepted forms besides the written one.
        QTest::newRow("x blanks around") << x << "  300 " << 300;
        QTest::newRow("x plus") << x << "+300" << 300;
        QTest::newRow("x leading zeros") << x << "007" << 7;

        const QString inc = QStringLiteral("WindowStile/IncSerON");
        QTest::newRow("IncSerON 0") << inc << "0" << 0;
        QTest::newRow("IncSerON 1") << inc << "1" << 1;
        // The flags are stored as given with no range check: 2 and -1 come back unchanged, and
        // text gives 0.
        QTest::newRow("IncSerON 2") << inc << "2" << 2;
        QTest::newRow("IncSerON -1") << inc << "-1" << -1;
        QTest::newRow("IncSerON word") << inc << "on" << 0;
        QTest::newRow("ClipBoardSearch 1") << "WindowStile/ClipBoardSearch"
                                           << "1" << 1;
        QTest::newRow("ClipBoardSearch junk") << "WindowStile/ClipBoardSearch"
                                              << "x" << 0;
        QTest::newRow("DataSource 3") << "WindowStile/DataSource"
                                      << "3" << 3;
        QTest::newRow("DataSource range") << "WindowStile/DataSource"
                                          << "70000" << 0;

        const QString max = QStringLiteral("DataFile/MaxDataFile");
        QTest::newRow("MaxDataFile 2") << max << "2" << 2;
        // A negative count becomes 0 as well, so no negative count ever reaches the list.
        QTest::newRow("MaxDataFile -3") << max << "-3" << 0;
        QTest::newRow("MaxDataFile -32768") << max << "-32768" << 0;
        QTest::newRow("MaxDataFile word") << max << "many" << 0;
        QTest::newRow("MaxDataFile range") << max << "32768" << 0;
    }

    void loadNumbers()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(int, expected);
        // Written through a store as a single "Section/Key=value" entry.
        store({key + QLatin1Char('=') + stored});
        const Loaded l = load();
        // The part after the slash picks the field to check. Any name not listed falls through to
        // DataFileCount, which is the MaxDataFile rows.
        const QString name = key.section(QLatin1Char('/'), 1);
        const int got = name == QLatin1String("WindowX") ? l.pos.WindowX
            : name == QLatin1String("WindowY")           ? l.pos.WindowY
            : name == QLatin1String("IncSerON")          ? l.s.IncSerFlag
            : name == QLatin1String("ClipBoardSearch")   ? l.s.ClipSerFlag
            : name == QLatin1String("DataSource")        ? l.s.DataSourceMode
                                                         : l.s.DataFileCount;
        QCOMPARE(got, expected);
        if (name == QLatin1String("MaxDataFile"))
            QCOMPARE(l.s.DataFiles.size(), expected + 1);
    }

    void loadDataFiles_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("files");  // entries 1..count
        QTest::addColumn<QString>("dir");

        const QString d = ProgramDir;
        QTest::newRow("keys 1 and 3 of 3")
            << QStringList{u"DataFile/MaxDataFile=3"_s, u"DataFile/File1=/a.qnr"_s, u"DataFile/File3=/c.qnr"_s}
            << QStringList{u"/a.qnr"_s, u""_s, u"/c.qnr"_s} << d;
        QTest::newRow("keys above the count ignored")
            << QStringList{u"DataFile/MaxDataFile=2"_s, u"DataFile/File1=/a"_s, u"DataFile/File2=/b"_s,
                           u"DataFile/File3=/c"_s}
            << QStringList{u"/a"_s, u"/b"_s} << d;
        QTest::newRow("no leading zeros")
            << QStringList{u"DataFile/MaxDataFile=1"_s, u"DataFile/File01=/zero"_s} << QStringList{u""_s} << d;
        QTest::newRow("count 0 with keys")
            << QStringList{u"DataFile/MaxDataFile=0"_s, u"DataFile/File1=/a"_s} << QStringList{} << d;
        QTest::newRow("negative count with keys")
            << QStringList{u"DataFile/MaxDataFile=-1"_s, u"DataFile/File1=/a"_s} << QStringList{} << d;
        // With no MaxDataFile the count is 0, so file keys alone load nothing.
        QTest::newRow("keys without count") << QStringList{u"DataFile/File1=/a"_s} << QStringList{} << d;
        QTest::newRow("empty stored entry")
            << QStringList{u"DataFile/MaxDataFile=1"_s, u"DataFile/File1="_s} << QStringList{u""_s} << d;
        QTest::newRow("other section ignored")
            << QStringList{u"WindowStile/MaxDataFile=2"_s, u"WindowStile/File1=/a"_s, u"WindowStile/Dir=/w"_s}
            << QStringList{} << d;
        QTest::newRow("Dir stored") << QStringList{u"DataFile/Dir=/data"_s} << QStringList{} << "/data";
        // A Dir key that is present but empty stays empty; only a missing key falls back to
        // ProgramDir.
        QTest::newRow("Dir stored empty") << QStringList{u"DataFile/Dir="_s} << QStringList{} << "";
    }

    void loadDataFiles()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, files);
        QFETCH(QString, dir);
        store(stored);
        const Loaded l = load();
        QCOMPARE(l.s.DataFileCount, qint16(files.size()));
        QCOMPARE(l.s.DataFiles, QStringList{QString()} + files);
        QCOMPARE(l.s.DataDir, dir);
    }

    void writeLayout()
    {
        QStringList files;
        // Twelve files give two-digit keys; clearing the second one checks that an empty entry is
        // still written as "File2=".
        for (int n = 1; n <= 12; ++n)
            files << QStringLiteral("/d/%1.qnr").arg(n);
        files[1].clear();
        ProgramSettings s = listOf(files);
        // writeSettings takes IncSerON as its last argument, so the 1 passed below is stored, not
        // this field.
        s.IncSerFlag = 0;  // the passed IncSerON is what counts
        s.ClipSerFlag = 1;
        s.DataSourceMode = -2;
        SettingsStore st;
        // The numbers land as WindowX, WindowY, Window2X, Window2Y and IncSerON, as the expected
        // lines show. They are written unchanged even where load would reset them, for example
        // 32767.
        writeSettings(st, s, 2000, -1, 1110, 32767, 1);

        const QByteArray ini = contents(iniPath());
        QStringList window = sectionLines(ini, QStringLiteral("WindowStile"));
        window.sort();
        QCOMPARE(window,
                 (QStringList{u"ClipBoardSearch=1"_s, u"DataSource=-2"_s, u"IncSerON=1"_s, u"Window2X=1110"_s,
                              u"Window2Y=32767"_s, u"WindowX=2000"_s, u"WindowY=-1"_s}));
        QStringList data = sectionLines(ini, QStringLiteral("DataFile"));
        data.sort();
        QStringList expected{u"Dir=/data/dir"_s, u"MaxDataFile=12"_s, u"File2="_s};
        for (int n = 1; n <= 12; ++n)
            if (n != 2)
                expected << QStringLiteral("File%1=/d/%1.qnr").arg(n);
        expected.sort();
        QCOMPARE(data, expected);

        reparse();
        const Loaded l = load();
        QCOMPARE(l.pos.WindowX, qint16(2000));
        // -1 is below the WindowY reset bound, so it loads back as written.
        QCOMPARE(l.pos.WindowY, qint16(-1));
        QCOMPARE(l.s.IncSerFlag, qint16(1));
        QCOMPARE(l.s.ClipSerFlag, qint16(1));
        QCOMPARE(l.s.DataSourceMode, qint16(-2));
        // The round trip keeps the empty second entry in place.
        QCOMPARE(l.s.DataFiles, s.DataFiles);
        QCOMPARE(l.s.DataDir, s.DataDir);
    }

    void shortenedListKeepsHigherKeys()
    {
        SettingsStore st;
        // One store writes five files and then three.
        writeSettings(st, listOf({u"/1"_s, u"/2"_s, u"/3"_s, u"/4"_s, u"/5"_s}), 0, 0, 0, 0, 0);
        writeSettings(st, listOf({u"/one"_s, u"/two"_s, u"/three"_s}), 0, 0, 0, 0, 0);

        QStringList data = sectionLines(contents(iniPath()), QStringLiteral("DataFile"));
        data.sort();
        // The shorter write leaves File4 and File5 in the file. MaxDataFile=3 then keeps them from
        // loading, as the reload below shows.
        QCOMPARE(data,
                 (QStringList{u"Dir=/data/dir"_s, u"File1=/one"_s, u"File2=/two"_s, u"File3=/three"_s, u"File4=/4"_s,
                              u"File5=/5"_s, u"MaxDataFile=3"_s}));
        reparse();
        QCOMPARE(load().s.DataFiles, (QStringList{u""_s, u"/one"_s, u"/two"_s, u"/three"_s}));
    }

    void clearAll()
    {
        {
            SettingsStore st;
            writeSettings(st, listOf({u"/a"_s, u"/b"_s}), 100, 200, 300, 400, 1);
            // Clears the list on the same store, right after writing it.
            clearStoredDataFiles(st);
        }
        const QByteArray ini = contents(iniPath());
        // Dir and every FileN are removed and only the zero count is left; all seven WindowStile
        // lines stay untouched.
        QCOMPARE(sectionLines(ini, QStringLiteral("DataFile")), QStringList{u"MaxDataFile=0"_s});
        QCOMPARE(sectionLines(ini, QStringLiteral("WindowStile")).size(), 7);

        reparse();
        const Loaded l = load();
        QCOMPARE(l.s.DataFileCount, qint16(0));
        // Dir was removed, so the folder falls back to ProgramDir.
        QCOMPARE(l.s.DataDir, ProgramDir);
        QCOMPARE(l.pos.WindowX, qint16(100));
        QCOMPARE(l.s.IncSerFlag, qint16(1));

        // Also on a store with nothing in it.
        m_home = newConfigHome();
        // Clearing a store with no file still creates one that holds only the zero count.
        SettingsStore empty;
        clearStoredDataFiles(empty);
        QCOMPARE(sectionLines(contents(iniPath()), QStringLiteral("DataFile")), QStringList{u"MaxDataFile=0"_s});
    }

    void textRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "/home/u/data/tokyo.qnr";
        QTest::newRow("comma") << "/d/a,b.qnr";
        QTest::newRow("comma blank") << "a, b ,c";
        QTest::newRow("only comma") << ",";
        QTest::newRow("equals") << "/d/a=b.qnr";
        QTest::newRow("semicolon") << "/d/a;b.qnr";
        QTest::newRow("leading semicolon") << ";x";
        QTest::newRow("hash") << "/d/#1.qnr";
        QTest::newRow("leading hash") << "#x";
        QTest::newRow("at") << "/d/a@b.qnr";
        QTest::newRow("leading at") << "@home";
        QTest::newRow("at at") << "@@";
        QTest::newRow("bytearray form") << "@ByteArray(x)";
        QTest::newRow("variant form") << "@Variant(\\0\\0\\0\\x7f)";
        QTest::newRow("rect form") << "@Rect(1 2 3 4)";
        QTest::newRow("invalid form") << "@Invalid()";
        QTest::newRow("double quotes") << "\"/d/a.qnr\"";
        QTest::newRow("inner quote") << "/d/a\"b.qnr";
        QTest::newRow("single quotes") << "'x'";
        QTest::newRow("backslashes") << "C:\\Program Files\\Pellarin\\tokyo.qnr";
        QTest::newRow("trailing backslash") << "C:\\data\\";
        QTest::newRow("escape lookalikes") << "\\n\\t\\x41\\0";
        QTest::newRow("leading blanks") << "  /d/a.qnr";
        QTest::newRow("trailing blanks") << "/d/a.qnr  ";
        QTest::newRow("only blanks") << "   ";
        QTest::newRow("japanese") << QStringLiteral("/データ/東京都.qnr");
        QTest::newRow("fullwidth blank") << QStringLiteral("　東京　");
        QTest::newRow("true") << "true";
        QTest::newRow("number") << "0012";
        QTest::newRow("empty") << "";
        QTest::newRow("newline") << "line1\nline2";
        QTest::newRow("crlf") << "a\r\nb";
        QTest::newRow("tab") << "\ta\t";
        QTest::newRow("section lookalike") << "[DataFile]";
        QTest::newRow("key lookalike") << "File1=/x";
        QTest::newRow("slashes") << "//server/share/";
        QTest::newRow("percent") << "%41%U0041";
        QTest::newRow("all at once") << QStringLiteral(" @a,=;#\"\\ 日本 \n\t");
    }

    void textRoundTrip()
    {
        QFETCH(QString, value);
        {
            SettingsStore st;
            // The value is written three ways: directly as File1, through writeSettings as File1
            // and as Dir, and into an unrelated section.
            st.write(QStringLiteral("DataFile"), QStringLiteral("File1"), value);
            ProgramSettings s = listOf({value});
            s.DataDir = value;
            writeSettings(st, s, 0, 0, 0, 0, 0);
            st.write(QStringLiteral("Other"), QStringLiteral("Value"), value);
        }
        // The reads below parse the text written to disk, not what the writing store held in
        // memory.
        reparse();
        QCOMPARE(SettingsStore().read(QStringLiteral("Other"), QStringLiteral("Value"), QStringLiteral("?")), value);
        const Loaded l = load();
        // value(1) gives an empty string instead of asserting when the list holds fewer entries.
        QCOMPARE(l.s.DataFiles.value(1), value);
        QCOMPARE(l.s.DataDir, value);
    }

    void handWrittenValues_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unquoted comma") << QByteArray("File1=/d/a,b.qnr") << "/d/a,b.qnr";
        // A hand-written unquoted comma list loads as its items joined by commas, with the blanks
        // around them dropped.
        QTest::newRow("unquoted list") << QByteArray("File1=a , b,c") << "a,b,c";
        // Hand-written "@ByteArray(...)" comes back as the literal text.
        QTest::newRow("byte array") << QByteArray("File1=@ByteArray(/d/x)") << "@ByteArray(/d/x)";
        // Typed values other than a byte array load as an empty string.
        QTest::newRow("variant") << QByteArray("File1=@Variant(\\0\\0\\0\\x7f\\0\\0)") << "";
        QTest::newRow("rect") << QByteArray("File1=@Rect(1 2 3 4)") << "";
        // Raw non-ASCII bytes are decoded as UTF-8.
        QTest::newRow("utf-8") << QByteArray("File1=/\xe6\x9d\xb1/a") << QStringLiteral("/東/a");
    }

    void handWrittenValues()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        // The file is written by hand, without any store, with count 1 and the line under test.
        writeFile(iniPath(), "[DataFile]\nMaxDataFile=1\n" + line + "\n");
        QCOMPARE(load().s.DataFiles.value(1), expected);
    }

    void writeReplacesFileWhole()
    {
        const QString dir = m_home + QStringLiteral("/Pellarin");
        SettingsStore st;
        st.write(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("first"));
        const QByteArray before = contents(iniPath());
        // Taken after the first write, which created the file.
        const ino_t inode = inodeOf(iniPath());
        // A second name for the old file shows what happens to its contents.
        QCOMPARE(::link(QFile::encodeName(iniPath()).constData(),
                        QFile::encodeName(m_home + QStringLiteral("/old.ini")).constData()),
                 0);

        // Made after the first write, so only events from the writes below are counted.
        DirWatch watch(dir);
        st.write(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("second"));
        QVERIFY(inodeOf(iniPath()) != inode);
        // The old file was never touched: the new one was renamed over it.
        QCOMPARE(contents(m_home + QStringLiteral("/old.ini")), before);
        QVERIFY(contents(iniPath()).contains("K=second"));
        // No in-place modify or create on the name, and one rename onto it: the new file was
        // written under another name and moved into place.
        QCOMPARE(watch.take("Pellarin.ini"), (std::array<int, 3>{0, 0, 1}));
        // Nothing left beside it (temporary or lock file).
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"Pellarin.ini"_s});

        // The whole write-back and the clear-all are one replacement each.
        writeSettings(st, listOf({u"/a"_s, u"/b"_s, u"/c"_s}), 1, 2, 3, 4, 1);
        QCOMPARE(watch.take("Pellarin.ini"), (std::array<int, 3>{0, 0, 1}));
        clearStoredDataFiles(st);
        QCOMPARE(watch.take("Pellarin.ini"), (std::array<int, 3>{0, 0, 1}));
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{u"Pellarin.ini"_s});
    }

    void batchWritesAtTheEnd()
    {
        SettingsStore st;
        // Batches nest: only the endBatch that matches the first beginBatch writes to disk.
        st.beginBatch();
        st.beginBatch();
        st.write(QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("1"));
        st.endBatch();
        // Written after the inner endBatch and still held, since the outer batch is open.
        st.write(QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("2"));
        QVERIFY(!QFile::exists(iniPath()));
        // The store itself sees its pending changes.
        QCOMPARE(st.read(QStringLiteral("S"), QStringLiteral("A"), QString()), QStringLiteral("1"));
        st.endBatch();
        // Compared unsorted: A, then B, in the order written.
        QCOMPARE(sectionLines(contents(iniPath()), QStringLiteral("S")), (QStringList{u"A=1"_s, u"B=2"_s}));
        st.endBatch();  // unmatched: no effect
        // With no batch open, this change reaches the file at once.
        st.deleteSection(QStringLiteral("S"));
        QVERIFY(!contents(iniPath()).contains("A=1"));
    }

    void corruptedFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("windowX");
        QTest::addColumn<int>("windowY");
        QTest::addColumn<int>("count");
        // For the int columns, -1 means the value is not checked.
        QTest::addColumn<QString>("file1");  // null: not checked

        const QByteArray good = "[WindowStile]\nWindowX=500\nWindowY=600\n[DataFile]\nMaxDataFile=1\nFile1=/a.qnr\n";
        QTest::newRow("intact") << good << 500 << 600 << 1 << "/a.qnr";
        QTest::newRow("empty") << QByteArray() << 2000 << 1400 << 0 << QString();
        QTest::newRow("blank lines") << QByteArray("\n\r\n\n") << 2000 << 1400 << 0 << QString();
        QTest::newRow("lone bracket") << QByteArray("[") << 2000 << 1400 << 0 << QString();
        // Dropping the last five bytes, ".qnr\n", leaves File1 as "/a".
        QTest::newRow("truncated value") << good.left(good.size() - 5) << 500 << 600 << 1 << "/a";
        // Cutting three characters into "File1" leaves the partial key "Fil" with no value. The
        // count of 1 then loads one empty entry.
        QTest::newRow("truncated key") << good.left(good.indexOf("File1") + 3) << 500 << 600 << 1 << "";
        // Keeping only four characters of the header leaves "[Dat", so the DataFile section is
        // never opened and the count is 0. The WindowStile values before it still load.
        QTest::newRow("truncated header") << good.left(good.indexOf("[DataFile]") + 4) << 500 << 600 << 0 << QString();
        QTest::newRow("missing bracket") << QByteArray(
            "[WindowStile]\nWindowX=500\n[DataFile\nMaxDataFile=1\nFile1=/a.qnr\n")
                                         << 500 << 1400 << -1 << QString();
        QTest::newRow("junk before") << bytes("\x00\xff\xfe\x01\x80garbage\x9f\n") + good << 500 << 600 << 1
                                     << "/a.qnr";
        // The bad lines are skipped, and WindowY after them still loads.
        QTest::newRow("junk inside") << bytes(
            "[WindowStile]\nWindowX=500\n\x00\x01\xff=\x02\x03\n\xc3\x28\nWindowY=600\n")
                                     << 500 << 600 << 0 << QString();
        QTest::newRow("junk values") << bytes("[WindowStile]\nWindowX=\xff\xfe\nWindowY=6\x00"
                                              "0\n[DataFile]\nMaxDataFile=1\nFile1=\xff/\x00x\n")
                                     << 2000 << 1400 << 1 << QString();
        // Typed forms are not decimal numbers, so every field takes its default.
        QTest::newRow("typed values") << QByteArray(
            "[WindowStile]\nWindowX=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\nWindowY=@Rect(1 2 3 4)\n"
            "[DataFile]\nMaxDataFile=@ByteArray(3)\n")
                                      << 2000 << 1400 << 0 << QString();
        QTest::newRow("unterminated quote")
            << QByteArray("[WindowStile]\nWindowX=500\n[DataFile]\nMaxDataFile=1\nFile1=\"/a\nDir=/b\n") << 500 << 1400
            << 1 << QString();
        // A leading UTF-8 byte order mark and CRLF line ends still load as if absent.
        QTest::newRow("bom and crlf") << QByteArray(
            "\xef\xbb\xbf[WindowStile]\r\nWindowY=600\r\n[DataFile]\r\nMaxDataFile=1\r\nFile1=/a.qnr\r\n")
                                      << 2000 << 600 << 1 << "/a.qnr";
        QTest::newRow("duplicate sections")
            << QByteArray("[WindowStile]\nWindowX=1\n[WindowStile]\nWindowY=2\n") << 1 << 2 << 0 << QString();

        QByteArray binary(256 * 1024, '\0');
        for (int i = 0; i < binary.size(); ++i)
            binary[i] = char((i * 7919) >> 3);
        QTest::newRow("binary") << binary << -1 << -1 << -1 << QString();

        QByteArray huge;
        for (int i = 0; i < 100000; ++i)
            huge += "Junk" + QByteArray::number(i) + "=" + QByteArray(40, 'x') + "\n";
        QTest::newRow("huge") << "[DataFile]\n" + huge + "MaxDataFile=2\nFile2=/b\n[WindowStile]\nWindowX=7\n"
                              << 7 << 1400 << 2 << "";
        QTest::newRow("huge count, no files")
            << QByteArray("[DataFile]\nMaxDataFile=32767\n") << 2000 << 1400 << 32767 << "";
        QTest::newRow("huge count") << QByteArray("[DataFile]\nMaxDataFile=32767\nFile32767=/last\n") << 2000 << 1400
                                    << 32767 << "";
    }

    void corruptedFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, windowX);
        QFETCH(int, windowY);
        QFETCH(int, count);
        QFETCH(QString, file1);

        writeFile(iniPath(), bytes);
        Loaded l = load();
        if (windowX >= 0)
            QCOMPARE(l.pos.WindowX, qint16(windowX));
        if (windowY >= 0)
            QCOMPARE(l.pos.WindowY, qint16(windowY));
        if (count >= 0)
            QCOMPARE(l.s.DataFileCount, qint16(count));
        // Holds for every row: the list is always the placeholder plus the counted entries,
        // whatever the file held.
        QCOMPARE(l.s.DataFiles.size(), l.s.DataFileCount + 1);
        if (!file1.isNull())
            QCOMPARE(l.s.DataFiles.value(1), file1);

        // The write-back at exit leaves a file that loads what was written.
        l.s.DataFiles = QStringList{QString(), u"/new.qnr"_s};
        l.s.DataFileCount = 1;
        {
            SettingsStore st;
            // Writes over the damaged file from a fresh store.
            writeSettings(st, l.s, 11, 22, 0, 0, 1);
        }
        reparse();
        const Loaded again = load();
        QCOMPARE(again.pos.WindowX, qint16(11));
        QCOMPARE(again.pos.WindowY, qint16(22));
        QCOMPARE(again.s.IncSerFlag, qint16(1));
        QCOMPARE(again.s.DataFiles, l.s.DataFiles);
        // The Dir loaded from the damaged file also survives the write and the reload.
        QCOMPARE(again.s.DataDir, l.s.DataDir);
    }

    void unwritableFolder()
    {
        // The application folder is taken by a file: nothing can be created.
        writeFile(m_home + QStringLiteral("/Pellarin"), "not a folder");
        {
            SettingsStore st;
            st.write(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
            // Every kind of write is tried. None of them may stop the case, and none may touch the
            // blocking file.
            writeSettings(st, listOf({u"/a"_s}), 1, 2, 3, 4, 1);
            clearStoredDataFiles(st);
            st.deleteSection(QStringLiteral("S"));
        }
        QCOMPARE(contents(m_home + QStringLiteral("/Pellarin")), QByteArray("not a folder"));
        // With nothing readable, the load gives first-run values.
        const Loaded l = load();
        QCOMPARE(l.pos.WindowX, qint16(2000));
        QCOMPARE(l.s.DataFileCount, qint16(0));

        // The settings file is a folder.
        m_home = newConfigHome();
        // The settings path itself is made a folder.
        QVERIFY(QDir().mkpath(iniPath()));
        {
            SettingsStore st;
            writeSettings(st, listOf({u"/a"_s}), 1, 2, 3, 4, 1);
        }
        // The write leaves the folder as it is, and loading falls back to defaults.
        QVERIFY(QFileInfo(iniPath()).isDir());
        QCOMPARE(load().s.DataDir, ProgramDir);
    }
};

// Creates a QCoreApplication without a GUI, which installedDefaultsFileName's use of
// applicationDirPath needs.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"

// pellarin-find: searches data files from a shell, or dumps their record table.
//
//   pellarin-find [OPTION...] KEY [FILE...]   the result lines, sorted as the window lists them
//   pellarin-find --dump [FILE...]            every record in load order
//   pellarin-find -a [ADDRESS...]             whole addresses to postal codes: its
//                                             options are parsed here, the rest is
//                                             find/address/command.h
//
// Manners, as grep has them:
// - Standard output carries result lines only (UTF-8, LF); the not-found line
//   "見つかりませんでした" and the final status "検索終了  N件" go to standard
//   error. Exit 0 with hits, 1 without, 2 after any error (a named FILE that
//   cannot be used makes it 2 even when other files have hits).
// - With no FILE the data files of the user's settings are searched, read
//   through the window's settings store, in the same order; a listed file
//   that cannot be used is named on standard error and skipped (this alone
//   does not make the status 2).
// - "-" reads standard input (once). Standard input and pipes stop with an
//   error past InputLimit bytes, so an endless pipe cannot exhaust memory.
// - Options may stand anywhere before "--"; --help and --version win
//   wherever they stand.
//
// Kinds of search:
// - exact (the default for text, -t): the window's search, proven equal to
//   its engine, but on each file's bytes, decoding only the lines that can
//   hold a hit and sorting only the hits (search/bytesearch.h);
// - postal number (a KEY of 3 to 7 ASCII digits with an optional hyphen
//   after the third, or -n): records whose number field begins with them;
// - loose (-l): search/loosefold.h.
// All give the records as stored, in the window's list order.

#include "data/datafile.h"
#include "find/address/command.h"
#include "search/bytesearch.h"
#include "search/hitorder.h"
#include "search/loosefold.h"
#include "search/numberkey.h"
#include "search/resultlines.h"
#include "search/searchengine.h"
#include "settings/programsettings.h"
#include "version.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The most that standard input or a pipe may hold: 256 MiB.
constexpr qsizetype InputLimit = qsizetype(256) << 20;

const char Usage[] = "Usage: pellarin-find [OPTION...] KEY [FILE...]\n"
                     "  or:  pellarin-find --dump [FILE...]\n"
                     "  or:  pellarin-find -a [--data=FILE|DIR]... [-o OUT] [ADDRESS...]\n"
                     "  or:  pellarin-find -a --csv [--column=N|NAME] [-o OUT] [CSV...]\n"
                     "Search postal-code data files (.qnr) for KEY and print the result lines\n"
                     "(postal number, TAB, address), sorted as Pellarin's window lists them.\n"
                     "\n"
                     "A KEY of 3 to 7 digits, with an optional hyphen after the third (100,\n"
                     "1000001, 100-0001), looks up the records whose postal number begins with\n"
                     "those digits. Any other KEY finds the records whose address contains it,\n"
                     "spelled exactly as in the data.\n"
                     "\n"
                     "With no FILE, the data files listed in Pellarin's settings are searched.\n"
                     "A FILE of - reads standard input (at most 256 MiB, as for any pipe).\n"
                     "\n"
                     "Options:\n"
                     "  -n, --number       KEY is a postal number; full-width digits and\n"
                     "                     hyphens (１００－０００１) are accepted too\n"
                     "  -t, --text         KEY is text, even when it looks like a number\n"
                     "  -l, --loose        also find the spellings people meet for the same place:\n"
                     "                     full- and half-width digits, letters and kana (８ and 8,\n"
                     "                     Ａ and A, ｶﾅ and カナ), ヶ, ケ and が, old and new\n"
                     "                     kanji forms (澤 and 沢, 髙 and 高, 龍 and 竜, ...);\n"
                     "                     blanks in KEY are ignored; KEY is text, even digits\n"
                     "      --color[=WHEN] mark the matched text: WHEN is auto (the default: only\n"
                     "                     on a terminal, and not when NO_COLOR is set), always\n"
                     "                     or never\n"
                     "      --dump         print every record of the files in load order\n"
                     "  -a, --address      match whole addresses: for each ADDRESS (or each line of\n"
                     "                     standard input, UTF-8) print its postal code, or every\n"
                     "                     candidate joined by ',' where the address leaves several\n"
                     "                     open, or nothing; a TAB; the address as given. Exit 0\n"
                     "                     when every address got exactly one code, 1 when not\n"
                     "      --csv          with -a: read CSV files (RFC 4180; UTF-8, BOM or not, or\n"
                     "                     Shift-JIS) and write them with a code column put in\n"
                     "                     after the address column, in the input's encoding\n"
                     "      --column=COL   the address column: a number from 1 or a header's name;\n"
                     "                     several joined by ',' make one address (default: the\n"
                     "                     column headed 住所, 所在地 or address)\n"
                     "      --data=PATH    with -a: a data file, or a folder of .qnr files, to use\n"
                     "                     instead of the settings' list (repeatable)\n"
                     "  -o, --output=FILE  with -a: write to FILE, replaced only when all went well\n"
                     "  -h, --help         show this help and exit\n"
                     "  -V, --version      show the version and exit\n"
                     "  --                 end of options: a KEY starting with - follows it\n"
                     "\n"
                     "Standard output carries only the result lines (UTF-8). The not-found line\n"
                     "(見つかりませんでした) and the final status (検索終了  N件) go to standard\n"
                     "error, as do the names of files that cannot be read, with the reason.\n"
                     "\n"
                     "Exit status: 0 when something was found, 1 when nothing was, 2 on any\n"
                     "error (a FILE that cannot be read makes it 2 even when others had hits).\n"
                     "\n"
                     "Examples:\n"
                     "  pellarin-find 本府中町                 the data files of the settings\n"
                     "  pellarin-find 1000001                  100-0001<TAB>東京都千代田区千代田\n"
                     "  pellarin-find -l 霞ヶ関                霞が関 and 霞ケ関 alike\n"
                     "  pellarin-find 千代田 /data/*.qnr       named files, in that order\n"
                     "  cat 13.qnr | pellarin-find 千代田 -    a data file from standard input\n"
                     "  pellarin-find -a 東京都千代田区千代田1-1    100-0001<TAB>東京都千代田区千代田1-1\n"
                     "  pellarin-find -a --csv --column 2 customers.csv > with_codes.csv\n";

int usageError(const QString &why)
{
    std::fprintf(stderr, "pellarin-find: %s\nTry 'pellarin-find --help' for more information.\n",
                 why.toUtf8().constData());
    return 2;
}

// ---- Options ---------------------------------------------------------------

enum class Kind { Auto, Number, Text };
enum class Color { Auto, Always, Never };

struct Options {
    Kind kind = Kind::Auto;
    bool loose = false;
    bool dump = false;
    Color color = Color::Auto;
    std::optional<QString> key;
    QStringList files;
    bool address = false;  // -a: find/address/command.h
    address::Options addressOptions;
};

// The options, or the exit status when parsing already decided it.
std::variant<Options, int> parse(const QStringList &args)
{
    // --help and --version win wherever they stand (before "--").
    for (const QString &a : args) {
        if (a == u"--")
            break;
        if (a == u"--help" || (a.startsWith(u'-') && !a.startsWith(u"--") && a.contains(u'h'))) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (a == u"--version" || (a.startsWith(u'-') && !a.startsWith(u"--") && a.contains(u'V'))) {
            std::printf("pellarin-find %d.%d.%d\n", PELLARIN_VERSION_MAJOR, PELLARIN_VERSION_MINOR,
                        PELLARIN_VERSION_REVISION);
            return 0;
        }
    }

    Options o;
    QStringList operands;
    bool numberSet = false, textSet = false;
    bool options = true;
    // -a's options that take a value: "--column=2", "--column 2", "-o FILE".
    const auto value = [&](qsizetype &k, QStringView name) -> std::optional<QString> {
        const QString &a = args[k];
        if (a.startsWith(name) && a.size() > name.size() && a[name.size()] == u'=')
            return a.mid(name.size() + 1);
        if (a == name && k + 1 < args.size())
            return args[++k];
        return std::nullopt;
    };
    address::Options &ao = o.addressOptions;
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString &a = args[k];
        if (!options || a == u"-" || !a.startsWith(u'-')) {
            operands += a;
        } else if (a == u"--") {
            options = false;
        } else if (a == u"--address") {
            o.address = true;
        } else if (a == u"--csv") {
            ao.csv = true;
        } else if (const auto v = value(k, u"--column")) {
            ao.column = *v;
        } else if (const auto v = value(k, u"--data")) {
            ao.data += *v;
        } else if (const auto v = a == u"-o" ? value(k, u"-o") : value(k, u"--output")) {
            ao.output = *v;
        } else if (a == u"--column" || a == u"--data" || a == u"--output" || a == u"-o") {
            return usageError(QStringLiteral("%1 needs a value").arg(a));
        } else if (a == u"--number") {
            numberSet = true;
        } else if (a == u"--text") {
            textSet = true;
        } else if (a == u"--loose") {
            o.loose = true;
        } else if (a == u"--dump") {
            o.dump = true;
        } else if (a == u"--color" || a == u"--colour") {
            o.color = Color::Auto;
        } else if (a.startsWith(u"--color=") || a.startsWith(u"--colour=")) {
            const QString when = a.mid(a.indexOf(u'=') + 1);
            if (when == u"auto" || when == u"tty" || when == u"if-tty")
                o.color = Color::Auto;
            else if (when == u"always" || when == u"yes" || when == u"force")
                o.color = Color::Always;
            else if (when == u"never" || when == u"no" || when == u"none")
                o.color = Color::Never;
            else
                return usageError(QStringLiteral("--color takes auto, always or never, not '%1'").arg(when));
        } else if (a.startsWith(u"--")) {
            return usageError(QStringLiteral("unknown option %1").arg(a));
        } else {
            for (const QChar c : QStringView(a).sliced(1)) {
                if (c == u'n')
                    numberSet = true;
                else if (c == u't')
                    textSet = true;
                else if (c == u'l')
                    o.loose = true;
                else if (c == u'a')
                    o.address = true;
                else
                    return usageError(
                        QStringLiteral("unknown option -%1 (a KEY starting with '-' follows '--')").arg(c));
            }
        }
    }
    if (o.address) {
        if (numberSet || textSet || o.loose || o.dump)
            return usageError(QStringLiteral("--address takes no search options"));
        if (!ao.csv && !ao.column.isEmpty())
            return usageError(QStringLiteral("--column goes with --csv"));
        ao.operands = operands;
        return o;
    }
    if (ao.csv || !ao.column.isEmpty() || !ao.data.isEmpty() || !ao.output.isEmpty())
        return usageError(QStringLiteral("--csv, --column, --data and --output go with --address (-a)"));
    if (numberSet && textSet)
        return usageError(QStringLiteral("--number and --text exclude each other"));
    if (numberSet && o.loose)
        return usageError(QStringLiteral("--number and --loose exclude each other"));
    o.kind = numberSet ? Kind::Number : (textSet ? Kind::Text : Kind::Auto);
    if (o.dump) {
        if (numberSet || textSet || o.loose)
            return usageError(QStringLiteral("--dump takes no search options"));
    } else {
        if (operands.isEmpty())
            return usageError(QStringLiteral("a KEY is needed"));
        o.key = operands.takeFirst();
    }
    if (operands.count(QStringLiteral("-")) > 1)
        return usageError(QStringLiteral("standard input (-) can be read only once"));
    o.files = operands;
    return o;
}

// ---- Reading the files -------------------------------------------------------

// The files are read one after the other into one buffer, which keeps its
// room from file to file. Each reader returns the reason a file has no bytes,
// in the system's words where the system gave one, or an empty text.

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Reads fd into bytes from `size` on until the end or until `limit` bytes.
// With a limit, more bytes than that is an error.
QString readAll(int fd, QByteArray &bytes, qsizetype size, qsizetype limit)
{
    for (;;) {
        if (size == bytes.size()) {
            if (limit < 0 || size > limit) {
                bytes.resize(size);
                return limit < 0 ? QString()
                                 : QStringLiteral("more than %1 MiB; standard input and pipes are read up to that size")
                                       .arg(limit >> 20);
            }
            bytes.resize(std::min(std::max<qsizetype>(size * 2, qsizetype(1) << 16), limit + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + size, size_t(bytes.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return systemError(errno);
        if (n == 0)
            break;
        size += n;
    }
    bytes.resize(size);
    return QString();
}

QString readInput(const QString &name, QByteArray &bytes)
{
    bytes.resize(0);
    if (name == u"-")
        return readAll(STDIN_FILENO, bytes, 0, InputLimit);
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    QString error;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = systemError(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = systemError(EISDIR);
    } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        error = readAll(fd, bytes, 0, InputLimit);
    } else if (!S_ISREG(st.st_mode)) {
        error = QStringLiteral("not a regular file");
    } else {
        // Its size as the system gives it; a file that shrank meanwhile
        // ends early, one that grew is read to its size. A buffer too small
        // is replaced, not grown: its old bytes need no copy.
        if (qsizetype(st.st_size) > bytes.capacity())
            bytes = QByteArray();
        bytes.resize(qsizetype(st.st_size));
        error = readAll(fd, bytes, 0, -1);
    }
    ::close(fd);
    return error;
}

// What is done with the bytes of one data file: its records loaded, or only
// its hits kept.
using Consume = std::function<FileOutcome(QByteArrayView)>;

// Reads one file into `bytes` and hands them on; the complaint to give on
// standard error when the file cannot be used, or an empty text.
QString use(const QString &name, const Consume &consume, QByteArray &bytes)
{
    const QString shown = name == u"-" ? QStringLiteral("(standard input)") : name;
    const auto complaint = [&](const QString &why) { return shown + QStringLiteral(": ") + why; };
    if (name.isEmpty())
        return QStringLiteral("'': ") + systemError(ENOENT);
    if (const QString error = readInput(name, bytes); !error.isEmpty())
        return complaint(error);
    switch (consume(bytes)) {
    case FileOutcome::Read:
        return QString();
    case FileOutcome::WrongHeader:
        return complaint(QStringLiteral("not a data file (its first line is not QUENTAR@V2)"));
    case FileOutcome::NoSectionLine:
        return complaint(QStringLiteral("not a data file (no section line)"));
    default:
        return complaint(QStringLiteral("cannot read"));
    }
}

// One way of using the files: what is done with each file's bytes, and
// what is done once after the last file taken this way.
struct Use {
    Consume consume;
    std::function<void()> done;
};

// Uses the files, each once; true when all could be used. Each complaint
// goes to standard error, in the files' order.
//
// The first way runs here. Each further way (the exact search's hits of a
// second part) runs on a thread of its own, and every way takes the next
// file not yet taken, so all finish together whatever the files' sizes:
// code page 932 searching on every core, as ripgrep searches. The window's
// one-thread rule is the window's; this is a shell tool. With one way the
// files are used in order.
bool useAll(const QStringList &files, const std::vector<Use> &ways)
{
    std::vector<QString> complaints(size_t(files.size()));
    std::atomic<qsizetype> next{0};
    const auto work = [&](const Use &way) {
        QByteArray bytes;
        for (qsizetype i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();)
            complaints[size_t(i)] = use(files[i], way.consume, bytes);
        if (way.done)
            way.done();
    };
    std::vector<std::thread> workers;
    for (size_t w = 1; w < ways.size() && qsizetype(w) < files.size(); ++w)
        workers.emplace_back(work, std::cref(ways[w]));
    work(ways.front());
    for (std::thread &t : workers)
        t.join();
    bool all = true;
    for (const QString &c : complaints) {
        if (!c.isEmpty()) {
            std::fprintf(stderr, "pellarin-find: %s\n", c.toUtf8().constData());
            all = false;
        }
    }
    return all;
}

// The data files of the user's settings, in load order.
QStringList settingsFiles()
{
    ProgramSettings s;
    loadSettings(SettingsStore(), s, QCoreApplication::applicationDirPath());
    return s.DataFiles.mid(1, s.DataFileCount);
}

// ---- Output ------------------------------------------------------------------

const char MarkOn[] = "\x1b[01;31m";
const char MarkOff[] = "\x1b[m";

using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;

// Standard output, written in large pieces with writev: text made here goes
// through one buffer; result lines already in memory are written from where
// they are, without a copy.
class Out
{
public:
    void record(const RecordTable &table, qsizetype i, const Ranges &numberMarks = {}, const Ranges &textMarks = {})
    {
        append(table.DataNums(i), numberMarks);
        put('\t');
        append(table.DataTexts(i), textMarks);
        put('\n');
    }
    // A result line already in UTF-8, left as it is until the next flush();
    // with marks, on every place of `key` in its text (a byte match in
    // UTF-8 is a character match).
    void line(QByteArrayView line, QByteArrayView text, QByteArrayView key = {})
    {
        if (key.isEmpty()) {
            piece(line.data(), size_t(line.size()));
            return;
        }
        put(line.first(text.data() - line.data()));
        qsizetype at = 0;
        for (qsizetype m = text.indexOf(key); m >= 0; m = text.indexOf(key, at)) {
            put(text.sliced(at, m - at));
            put(MarkOn);
            put(key);
            put(MarkOff);
            at = m + key.size();
        }
        put(text.sliced(at));
        put('\n');
    }
    // Writes out all; false, with errno set, when standard output failed
    // (then nothing more is written).
    bool flush()
    {
        if (m_size > m_start)
            m_pieces.push_back(iovec{m_buf.data() + m_start, m_size - m_start});
        iovec *v = m_pieces.data();
        size_t n = m_pieces.size();
        while (n > 0 && m_error == 0) {
            const ssize_t written = ::writev(STDOUT_FILENO, v, int(std::min<size_t>(n, IOV_MAX)));
            if (written < 0) {
                if (errno != EINTR)
                    m_error = errno;
                continue;
            }
            // Past the pieces written whole, into the one written in part.
            for (size_t left = size_t(written); left > 0;) {
                const size_t step = std::min(left, v->iov_len);
                v->iov_base = static_cast<char *>(v->iov_base) + step;
                v->iov_len -= step;
                left -= step;
                if (v->iov_len == 0) {
                    ++v;
                    --n;
                }
            }
            while (n > 0 && v->iov_len == 0) {
                ++v;
                --n;
            }
        }
        m_pieces.clear();
        m_size = m_start = 0;
        errno = m_error;
        return m_error == 0;
    }

private:
    static constexpr size_t BufferSize = size_t(1) << 16;
    static constexpr size_t MostPieces = 4096;

    void piece(const char *data, size_t size)
    {
        takeBuffered();
        // Lines kept one after the other (a file's hits in order) go out as one piece.
        if (!m_pieces.empty()
            && static_cast<const char *>(m_pieces.back().iov_base) + m_pieces.back().iov_len == data) {
            m_pieces.back().iov_len += size;
            return;
        }
        if (m_pieces.size() >= MostPieces)
            flush();
        m_pieces.push_back(iovec{const_cast<char *>(data), size});
    }
    // The bytes put into the buffer since the last piece become a piece.
    void takeBuffered()
    {
        if (m_size == m_start)
            return;
        if (m_pieces.size() >= MostPieces) {
            flush();
            return;
        }
        m_pieces.push_back(iovec{m_buf.data() + m_start, m_size - m_start});
        m_start = m_size;
    }
    void append(QStringView s, const Ranges &marks)
    {
        qsizetype at = 0;
        for (const auto &[b, e] : marks) {
            utf8(s.sliced(at, b - at));
            put(MarkOn);
            utf8(s.sliced(b, e - b));
            put(MarkOff);
            at = e;
        }
        utf8(s.sliced(at));
    }
    void put(char c)
    {
        room(1);
        m_buf[m_size++] = c;
    }
    void put(const char *s) { put(QByteArrayView(s, qsizetype(std::strlen(s)))); }
    void put(QByteArrayView s)
    {
        const size_t n = size_t(s.size());
        room(n);
        if (n)
            std::memcpy(m_buf.data() + m_size, s.data(), n);
        m_size += n;
    }
    // Room for n more bytes in the buffer: the pieces so far written out
    // first when it is full. Only an empty buffer grows (pieces point into it).
    void room(size_t n)
    {
        if (m_size + n <= m_buf.size())
            return;
        flush();
        if (n > m_buf.size())
            m_buf.resize(n);
    }
    // UTF-16 to UTF-8; a lone surrogate becomes U+FFFD, as QString::toUtf8 has it.
    void utf8(QStringView s)
    {
        room(size_t(s.size()) * 3);  // at most 3 bytes a unit
        char *o = putUtf8(m_buf.data() + m_size, s);
        m_size = size_t(o - m_buf.data());
    }

    std::vector<char> m_buf = std::vector<char>(BufferSize);
    size_t m_size = 0;
    size_t m_start = 0;  // where the bytes not yet in a piece begin
    std::vector<iovec> m_pieces;
    int m_error = 0;
};

// Ends the process once all is written, without running destructors: they
// would only give back memory and maps the system takes back anyway, a
// millisecond of a short search. Under the address sanitizer they run, so
// that leaks are still looked for.
[[noreturn]] void leave(int code)
{
#if defined(__SANITIZE_ADDRESS__)
    std::exit(code);
#else
    std::fflush(stderr);
    std::_Exit(code);
#endif
}

// Standard output written out; false, after saying why, when it failed.
bool written(Out &out)
{
    if (out.flush())
        return true;
    std::fprintf(stderr, "pellarin-find: write error: %s\n", systemError(errno).toLocal8Bit().constData());
    return false;
}

bool useColor(Color c)
{
    if (c != Color::Auto)
        return c == Color::Always;
    const char *noColor = std::getenv("NO_COLOR");
    const char *term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) && !(noColor && *noColor) && !(term && std::strcmp(term, "dumb") == 0);
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto parsed = parse(QCoreApplication::arguments().mid(1));
    if (const int *code = std::get_if<int>(&parsed))
        return *code;
    const Options &o = std::get<Options>(parsed);
    if (o.address) {
        address::Options ao = o.addressOptions;
        if (ao.data.isEmpty())
            ao.settingsData = settingsFiles();
        return address::run(ao);
    }

    // A number key is settled before any file is read.
    std::optional<QString> digits;
    if (!o.dump && o.kind != Kind::Text && !o.loose) {
        digits = numberKeyDigits(*o.key, o.kind == Kind::Number);
        if (o.kind == Kind::Number && !digits)
            return usageError(
                QStringLiteral("not a postal number: '%1' (1 to 7 digits, a hyphen after the third)").arg(*o.key));
    }

    // The exact search keeps only each file's hits (search/bytesearch.h);
    // the others load the whole record table.
    const bool exact = !o.dump && !digits && !o.loose;
    std::optional<ByteKey> byteKey;
    if (exact)
        byteKey.emplace(*o.key);
    RecordTable table;
    // The exact search's hits in two parts, each found and then sorted on a
    // thread of its own.
    ResultLines lines, otherLines;
    std::vector<Use> ways;
    if (exact) {
        for (ResultLines *part : {&lines, &otherLines})
            ways.push_back({[&, part](QByteArrayView bytes) { return findInDataBytes(bytes, *byteKey, *part); },
                            [part] { part->sort(); }});
    } else {
        ways.push_back({[&](QByteArrayView bytes) { return ReadDataBytes(bytes, table); }, {}});
    }

    const QStringList files = o.files.isEmpty() ? settingsFiles() : o.files;
    if (files.isEmpty()) {
        std::fputs("pellarin-find: no FILE named and no data files listed in Pellarin's settings\n", stderr);
        return 2;
    }
    // A listed file of the settings that cannot be used is skipped; a named
    // one makes the status 2.
    const bool failed = !useAll(files, ways) && !o.files.isEmpty();

    Out out;
    if (o.dump) {
        for (qsizetype i = 1; i <= table.DataCount(); ++i)
            out.record(table, i);
        return written(out) && !failed ? 0 : 2;
    }

    const bool color = useColor(o.color);
    const QString &key = *o.key;
    qsizetype found = 0;
    if (digits) {
        HitList hits;
        for (qsizetype i = 1; i <= table.DataCount(); ++i)
            if (!table.DataTexts(i).isEmpty() && numberFieldMatches(table.DataNums(i), *digits))
                hits.push_back(std::uint32_t(i));
        sortHits(table, hits);
        for (const std::uint32_t i : hits) {
            qsizetype length = 0;
            if (color && numberFieldMatches(table.DataNums(i), *digits, &length) && length > 0)
                out.record(table, i, {{0, length}});
            else
                out.record(table, i);
        }
        found = qsizetype(hits.size());
    } else if (o.loose) {
        const QString folded = looseFoldText(key);
        HitList hits;
        if (!folded.isEmpty()) {
            for (qsizetype i = 1; i <= table.DataCount(); ++i) {
                const QStringView text = table.DataTexts(i);
                if (!text.isEmpty() && looseFoldText(text).contains(folded))
                    hits.push_back(std::uint32_t(i));
            }
        }
        sortHits(table, hits);
        for (const std::uint32_t i : hits)
            out.record(table, i, {}, color ? looseMatches(table.DataTexts(i), folded) : Ranges{});
        found = qsizetype(hits.size());
    } else {
        // The hits alone, as result lines: the two parts, each sorted, are
        // merged as they are written. Equal lines are the same bytes, so
        // which part a file fell to cannot show.
        const QByteArray mark = color ? key.toUtf8() : QByteArray();
        ResultLines::forEachInOrder({&lines, &otherLines}, [&](const ResultLines::Line &l) {
            out.line(l.line(), mark.isEmpty() ? QByteArrayView() : l.text(), mark);
        });
        found = lines.size() + otherLines.size();
    }
    if (!written(out))
        return 2;

    if (found == 0)
        std::fprintf(stderr, "%s\n", NotFoundLine.toUtf8().constData());
    std::fprintf(stderr, "%s\n", finishedText(found).toUtf8().constData());
    leave(failed ? 2 : found > 0 ? 0 : 1);
}

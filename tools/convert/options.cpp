// The arguments are read here rather than by QCommandLineParser, which
// cannot keep the tool's rules as they are: it would take "-out" for --out
// and "-hx" for --help (here both are unknown options), take "--help=x" as
// help, and report faults by kind rather than the first in argument order,
// naming options without their dashes.

#include "options.h"

#include "dataroot.h"
#include "download.h"

#include "generated/version.h"

#include "data/datasource.h"


#include <cstdio>

namespace {

// Printed as it stands to standard output by --help. PELLARIN_DATA_ROOT is joined to the
// neighbouring literals at compile time, so it must expand to a string literal.
const char Usage[] = "usage: pellarin-convert [--drop-notes] [--release DATE] --out DIR FILE...\n"
                     "       pellarin-convert [--drop-notes] [--release DATE] --update DIR DIFFERENCE...\n"
                     "       pellarin-convert --refresh [--from SOURCE] [--force] [--data-root DIR]\n"
                     "       pellarin-convert --help | --version\n"
                     "\n"
                     "Converts Japan Post's postal-code files into Pellarin data files, one per\n"
                     "prefecture. FILE is a CSV file or a zip archive of CSV files, as Japan Post\n"
                     "publishes them:\n"
                     "  KEN_ALL.CSV, a prefecture's file, utf_ken_all.csv (addresses)\n"
                     "    -> DIR/NN.qnr, NN the prefecture's two-digit code;\n"
                     "  JIGYOSYO.CSV (large offices and PO boxes) -> DIR/jigyosyo-NN.qnr.\n"
                     "The encoding (Shift-JIS or UTF-8) and the layout are recognised.\n"
                     "\n"
                     "Each row of an address file is a record \"NNN-NNNN\" + city + town:\n"
                     "  - a town split over rows (an unclosed \"（\") is joined into one record;\n"
                     "  - town \"以下に掲載がない場合\" gives the city alone, and so does \"X一円\"\n"
                     "    when the city is X;\n"
                     "  - town \"Xの次にYがくる場合\" gives X (unless the city is X) and then\n"
                     "    Y (\"番地\", \"１～６６３番地\", ...) as a note \"（Y）\";\n"
                     "  - notes in \"（\" \"）\" stay (they tell codes of one town apart), unless\n"
                     "    --drop-notes is given.\n"
                     "Each office is a record \"NNN-NNNN\" + city + town + address + \"／\" + name.\n"
                     "Records are sorted by number, then text; a repeated record is dropped.\n"
                     "Several inputs add up. Other files in DIR are left alone.\n"
                     "\n"
                     "Options:\n"
                     "  --out DIR       write the data files into DIR (created if need be)\n"
                     "  --update DIR    apply Japan Post's monthly difference files to the data\n"
                     "                  files in DIR: ADD_YYMM and JADDYYMM add rows, DEL_YYMM and\n"
                     "                  JDELYYMM remove them (told by the file name; zip or CSV).\n"
                     "                  Refused when a row to remove is missing or one to add is\n"
                     "                  there already (the folder is not the previous month's)\n"
                     "  --drop-notes    remove notes in \"（\" \"）\" from the towns; give it to\n"
                     "                  --update too when the folder was made with it\n"
                     "  --keep-notes    keep the notes (the default; for older scripts)\n"
                     "  --release DATE  Japan Post's release date of the inputs, written into the\n"
                     "                  data files' comment lines\n"
                     "  --refresh       bring the data root up to Japan Post's newest release:\n"
                     "                  fetch ken_all.zip and jigyosyo.zip, check them (complete\n"
                     "                  archives, known layouts, at most 2 % fewer records than\n"
                     "                  the current release), convert them into a new release\n"
                     "                  folder and point the root's \"current\" link at it in one\n"
                     "                  step. A release identical to the current one changes\n"
                     "                  nothing (\"already current\"). Needs write access to the\n"
                     "                  data root: run it as root\n"
                     "  --from SOURCE   where --refresh takes the zips from: an http:// or https://\n"
                     "                  base address (a mirror) or a local folder holding\n"
                     "                  ken_all.zip and jigyosyo.zip by Japan Post's names\n"
                     "                  (default: Japan Post's own download addresses)\n"
                     "  --force         let --refresh take a release with more than 2 % fewer\n"
                     "                  records than the current one\n"
                     "  --data-root DIR\n"
                     "                  the data root of --refresh (default " PELLARIN_DATA_ROOT "):\n"
                     "                  DIR/current links to the release in use, DIR/YYYY-MM-DD\n"
                     "                  are the release folders, named by KEN_ALL.CSV's date\n"
                     "  -h, --help      show this help and exit\n"
                     "  --version       show the version and the release in the data root, and exit\n"
                     "\n"
                     "Nothing is written unless every input converts. Difference files given to\n"
                     "--out are refused. A --refresh that fails leaves the data root as it was.\n"
                     "\n"
                     "Environment:\n"
                     "  PELLARIN_REFRESH_TIMEOUT\n"
                     "                  seconds --refresh waits for a connection, and for data on\n"
                     "                  a stalled download (default 30); a whole download may\n"
                     "                  take 20 times as long\n"
                     "\n"
                     "Exit status: 0 done (or already current), 1 bad input, failed download or\n"
                     "write failure, 2 usage error.\n";

// The options that take a value, each at most once.
struct Valued {
    QLatin1StringView name;
    // The CommandLine member this option fills, written through c.*field in takeOption, so one
    // loop serves every valued option.
    std::optional<QString> CommandLine::*field;
};
// --release is not here because its value goes into a local optional in parseCommandLine, copied
// into options.release only after every check has passed.
const Valued ValuedOptions[] = {
    {QLatin1StringView("--out"), &CommandLine::outDir},
    {QLatin1StringView("--update"), &CommandLine::updateDir},
    {QLatin1StringView("--from"), &CommandLine::from},
    {QLatin1StringView("--data-root"), &CommandLine::dataRoot},
};
// The options that stand alone.
struct Flag {
    QLatin1StringView name;
    bool CommandLine::*field;
};
// Flags match only exactly: "--refresh=x" matches neither list and ends as an unknown option.
const Flag Flags[] = {
    {QLatin1StringView("--refresh"), &CommandLine::refresh},
    {QLatin1StringView("--force"), &CommandLine::force},
};

// Which early answer the arguments ask for; None means parsing goes on.
enum class Answer { None, Help, Version };

// --help (-h) or --version when one stands before "--": the first of them.
Answer helpOrVersion(const QStringList &args)
{
    for (const QString &a : args) {
        // Arguments after "--" are inputs, so a "--help" there is a file name, not help.
        if (a == u"--")
            break;
        // Exact comparison only: "--help=x" and "-hx" are not help here and become unknown options
        // later. The first of --help, -h and --version wins, so "--version --help" prints the
        // version.
        if (a == u"--help" || a == u"-h")
            return Answer::Help;
        if (a == u"--version")
            return Answer::Version;
    }
    return Answer::None;
}

// The release in use under the data root, as its first data file names it.
QString currentRelease()
{
    // Always the default data root, even when --data-root is also given, since parsing has not
    // happened yet.
    const QString current = convert::currentLink(QLatin1StringView(DefaultDataRoot));
    const QStringList files = convert::dataFilesIn(current);
    // With no data files, the message names the folder it looked in instead of a release.
    return files.isEmpty() ? QStringLiteral("no data files in ") + current : describeDataSource(files);
}

int usageError(const QString &why)
{
    say(why);
    std::fputs("Try 'pellarin-convert --help'.\n", stderr);
    // 2 is the usage-error status that parseCommandLine returns and main passes on.
    return 2;
}

// Whether a names the valued option `name`, alone or as "name=value".
bool names(const QString &a, QLatin1StringView name)
{
    // The '=' keeps a longer name from matching: "--out=x" names --out, but "--output" does not.
    return a == name || a.startsWith(name + u'=');
}

// The value of the option at args[i] (the next argument when it stands
// alone, i then past it) into `into`; the usage error, if any.
std::optional<QString> takeValue(const QStringList &args, qsizetype &i, QLatin1StringView name,
                                 std::optional<QString> &into)
{
    // A repeat is refused before its value is read, whatever the value: "--out a --out=b" gives
    // "--out given twice".
    if (into)
        return QStringLiteral("%1 given twice").arg(name);
    if (args[i] == name) {
        // Moving i onto the value makes parseCommandLine's loop skip it. The value is taken as it
        // stands even if it starts with '-', so "--out -x" sets outDir to "-x".
        if (++i == args.size())
            return QStringLiteral("%1 needs a value").arg(name);
        into = args[i];
    } else {
        // Drops "name=": "--out=dir" gives "dir", and "--out=" gives an empty value, which the
        // check below refuses.
        into = args[i].mid(name.size() + 1);
    }
    if (into->isEmpty())
        return QStringLiteral("%1 needs a value").arg(name);
    return std::nullopt;
}

// Takes the option at args[i]; the usage error it makes, if any.
std::optional<QString> takeOption(const QStringList &args, qsizetype &i, CommandLine &c,
                                  std::optional<QString> &release)
{
    const QString &a = args[i];
    // When both --keep-notes and --drop-notes are given, the last one in argument order decides.
    if (a == u"--keep-notes") {
        c.options.keepNotes = true;
        return std::nullopt;
    }
    if (a == u"--drop-notes") {
        c.options.keepNotes = false;
        return std::nullopt;
    }
    for (const Flag &f : Flags) {
        if (a == f.name) {
            c.*f.field = true;
            return std::nullopt;
        }
    }
    // Reached only when no flag matched; takeValue may move i past a separate value.
    for (const Valued &v : ValuedOptions)
        if (names(a, v.name))
            return takeValue(args, i, v.name, c.*v.field);
    if (names(a, QLatin1StringView("--release")))
        return takeValue(args, i, QLatin1StringView("--release"), release);
    // Any other argument that starts with '-' and is longer than one character, such as "-out".
    return QStringLiteral("unknown option %1").arg(a);
}

// What --refresh refuses beside it, and what only it takes.
std::optional<QString> refreshMisfit(const CommandLine &c, const std::optional<QString> &release)
{
    if (!c.refresh) {
        // When several are given, they are named in this fixed order (--from, --data-root,
        // --force), not in argument order.
        if (c.from || c.dataRoot || c.force)
            return QStringLiteral("%1 goes with --refresh")
                .arg(c.from           ? QStringLiteral("--from")
                         : c.dataRoot ? QStringLiteral("--data-root")
                                      : QStringLiteral("--force"));
        return std::nullopt;
    }
    // With both given, --out is the one named.
    if (c.outDir || c.updateDir)
        return QStringLiteral("--refresh excludes %1")
            .arg(c.outDir ? QStringLiteral("--out") : QStringLiteral("--update"));
    if (!c.inputs.isEmpty())
        return QStringLiteral("--refresh takes no input file (--from SOURCE names where the zips are): %1")
            .arg(c.inputs.front());
    if (release)
        return QStringLiteral("--release is not for --refresh: a refreshed release is dated by its archive");
    // keepNotes is false here only when --drop-notes was the last of the two notes options.
    if (!c.options.keepNotes)
        return QStringLiteral("--drop-notes is not for --refresh: refreshed data keeps the notes, as the "
                              "bundled data does");
    if (c.from && c.from->contains(QStringLiteral("://")) && !convert::isWebAddress(*c.from))
        return QStringLiteral("--from %1: only http:// and https:// addresses, or a local folder").arg(*c.from);
    return std::nullopt;
}

// PELLARIN_REFRESH_TIMEOUT into c; the usage error, if any.
std::optional<QString> takeTimeout(CommandLine &c)
{
    // An unset variable keeps the default of 30 seconds.
    const QByteArray value = qgetenv("PELLARIN_REFRESH_TIMEOUT");
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const int seconds = value.toInt(&ok);
    // A value that toInt cannot read, such as "30s", is refused, and so are 0 and 3601.
    if (!ok || seconds < 1 || seconds > 3600)
        return QStringLiteral("PELLARIN_REFRESH_TIMEOUT=%1: not a whole number of seconds from 1 to 3600")
            .arg(QString::fromLocal8Bit(value));
    c.timeoutSeconds = seconds;
    return std::nullopt;
}

// What a command line needs once every argument is taken.
std::optional<QString> missing(const CommandLine &c)
{
    // A --refresh line was already checked by refreshMisfit and needs no folder or inputs.
    if (c.refresh)
        return std::nullopt;
    if (c.outDir && c.updateDir)
        return QStringLiteral("--out and --update exclude each other");
    if (!c.outDir && !c.updateDir)
        return QStringLiteral("no output folder (--out DIR, or --update DIR)");
    if (c.inputs.isEmpty())
        return QStringLiteral("no input file");
    // An empty argument does not start with '-', so the loop took it as an input; it is refused
    // here.
    if (c.inputs.contains(QString()))
        return QStringLiteral("empty input path");
    return std::nullopt;
}

}  // namespace

void say(const QString &message)
{
    std::fprintf(stderr, "pellarin-convert: %s\n", message.toUtf8().constData());
}

std::variant<CommandLine, int> parseCommandLine(const QStringList &args)
{
    // Decided before any other argument is looked at, so help or version wins over any usage error
    // elsewhere on the line.
    switch (helpOrVersion(args)) {
    case Answer::Help:
        std::fputs(Usage, stdout);
        return 0;
    case Answer::Version:
        // The data line comes from currentRelease, so --version reads the default data root.
        std::printf("pellarin-convert %d.%d.%d\ndata: %s\n", PELLARIN_VERSION_MAJOR, PELLARIN_VERSION_MINOR,
                    PELLARIN_VERSION_REVISION, qPrintable(currentRelease()));
        return 0;
    case Answer::None:
        break;
    }
    CommandLine c;
    std::optional<QString> release;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // A lone "-" and every argument after "--" are inputs, including any later "--".
        if (optionsEnded || !a.startsWith(u'-') || a.size() == 1)
            c.inputs += a;
        else if (a == u"--")
            optionsEnded = true;
        else if (const auto error = takeOption(args, i, c, release))
            return usageError(*error);
    }
    // The order matters: misfits beside --refresh are reported before what a line lacks.
    if (const auto error = refreshMisfit(c, release))
        return usageError(*error);
    if (const auto error = missing(c))
        return usageError(*error);
    // The variable is read only for --refresh, so a bad value is ignored in the other modes.
    if (c.refresh)
        if (const auto error = takeTimeout(c))
            return usageError(*error);
    // With no --release given, the release is left empty.
    c.options.release = release.value_or(QString());
    return c;
}

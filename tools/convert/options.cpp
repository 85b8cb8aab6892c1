// The arguments are read here rather than by QCommandLineParser, which
// cannot keep the tool's rules as they are: it would take "-out" for --out
// and "-hx" for --help (here both are unknown options), take "--help=x" as
// help, and report faults by kind rather than the first in argument order,
// naming options without their dashes.

#include "options.h"

#include "generated/version.h"

#include <cstdio>

namespace {

const char Usage[] = "usage: pellarin-convert [--drop-notes] [--release DATE] --out DIR FILE...\n"
                     "       pellarin-convert [--drop-notes] [--release DATE] --update DIR DIFFERENCE...\n"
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
                     "  -h, --help      show this help and exit\n"
                     "  --version       show the version and exit\n"
                     "\n"
                     "Nothing is written unless every input converts. Difference files given to\n"
                     "--out are refused.\n"
                     "Exit status: 0 done, 1 bad input or write failure, 2 usage error.\n";

// The options that take a value, each at most once.
struct Valued {
    QLatin1StringView name;
    std::optional<QString> CommandLine::*field;
};
const Valued ValuedOptions[] = {
    {QLatin1StringView("--out"), &CommandLine::outDir},
    {QLatin1StringView("--update"), &CommandLine::updateDir},
};

enum class Answer { None, Help, Version };

// --help (-h) or --version when one stands before "--": the first of them.
Answer helpOrVersion(const QStringList &args)
{
    for (const QString &a : args) {
        if (a == u"--")
            break;
        if (a == u"--help" || a == u"-h")
            return Answer::Help;
        if (a == u"--version")
            return Answer::Version;
    }
    return Answer::None;
}

int usageError(const QString &why)
{
    say(why);
    std::fputs("Try 'pellarin-convert --help'.\n", stderr);
    return 2;
}

// Whether a names the valued option `name`, alone or as "name=value".
bool names(const QString &a, QLatin1StringView name)
{
    return a == name || a.startsWith(name + u'=');
}

// The value of the option at args[i] (the next argument when it stands
// alone, i then past it) into `into`; the usage error, if any.
std::optional<QString> takeValue(const QStringList &args, qsizetype &i, QLatin1StringView name,
                                 std::optional<QString> &into)
{
    if (into)
        return QStringLiteral("%1 given twice").arg(name);
    if (args[i] == name) {
        if (++i == args.size())
            return QStringLiteral("%1 needs a value").arg(name);
        into = args[i];
    } else {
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
    if (a == u"--keep-notes") {
        c.options.keepNotes = true;
        return std::nullopt;
    }
    if (a == u"--drop-notes") {
        c.options.keepNotes = false;
        return std::nullopt;
    }
    for (const Valued &v : ValuedOptions)
        if (names(a, v.name))
            return takeValue(args, i, v.name, c.*v.field);
    if (names(a, QLatin1StringView("--release")))
        return takeValue(args, i, QLatin1StringView("--release"), release);
    return QStringLiteral("unknown option %1").arg(a);
}

// What a command line needs once every argument is taken.
std::optional<QString> missing(const CommandLine &c)
{
    if (c.outDir && c.updateDir)
        return QStringLiteral("--out and --update exclude each other");
    if (!c.outDir && !c.updateDir)
        return QStringLiteral("no output folder (--out DIR, or --update DIR)");
    if (c.inputs.isEmpty())
        return QStringLiteral("no input file");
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
    switch (helpOrVersion(args)) {
    case Answer::Help:
        std::fputs(Usage, stdout);
        return 0;
    case Answer::Version:
        std::printf("pellarin-convert %d.%d.%d\n", PELLARIN_VERSION_MAJOR, PELLARIN_VERSION_MINOR,
                    PELLARIN_VERSION_REVISION);
        return 0;
    case Answer::None:
        break;
    }
    CommandLine c;
    std::optional<QString> release;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (optionsEnded || !a.startsWith(u'-') || a.size() == 1)
            c.inputs += a;
        else if (a == u"--")
            optionsEnded = true;
        else if (const auto error = takeOption(args, i, c, release))
            return usageError(*error);
    }
    if (const auto error = missing(c))
        return usageError(*error);
    c.options.release = release.value_or(QString());
    return c;
}

// The arguments are read here rather than by QCommandLineParser, which
// cannot keep the tool's rules as they are: --color takes a value only after
// "=" (QCommandLineParser's valued options take the next argument, so
// "--color 町" would lose its KEY); --help and --version answer only as typed
// and win over any fault (QCommandLineParser takes "--help=x" as help); a
// fault is the first in argument order and names the argument as typed
// (QCommandLineParser gives unknown names without their dashes, "--x" and
// "-x" alike, and faults of different kinds apart from each other).

#include "options.h"
#include "input.h"

#include "data/datasource.h"

#include "version.h"

#include <QStringView>

#include <cstdio>

namespace {

// Printed whole to standard output for --help, before any other argument is looked at. Its option
// list and exit statuses are the rules that takeOption, takeAddressValue and settle keep.
const char Usage[] = "Usage: pellarin-find [OPTION...] KEY [FILE...]\n"
                     "  or:  pellarin-find --dump [FILE...]\n"
                     "  or:  pellarin-find -a [--data=FILE|DIR]... [-o OUT] [ADDRESS...]\n"
                     "  or:  pellarin-find -a --csv [--column=N|NAME] [-o OUT] [CSV...]\n"
                     "Search postal-code data files (.qnr) for KEY and print the result lines\n"
                     "(postal number, TAB, address), sorted as Pellarin's window lists them.\n"
                     "\n"
                     "A KEY of 3 to 7 digits, with an optional hyphen after the third (100,\n"
                     "1000001, 100-0001), looks up the records whose postal number begins with\n"
                     "those digits. So does a KEY that starts with 〒 (〒100-0001) and a whole\n"
                     "number in full-width digits (１０００００１, ５３０－０００１); any other KEY\n"
                     "finds the records whose address contains it, spelled exactly as in the data.\n"
                     "\n"
                     "With no FILE, the data files listed in Pellarin's settings are searched.\n"
                     "A FILE of - reads standard input (at most 256 MiB, as for any pipe).\n"
                     "\n"
                     "Options:\n"
                     "  -n, --number       KEY is a postal number; full-width digits and\n"
                     "                     hyphens (１００－０００１) and a leading 〒 are\n"
                     "                     accepted too\n"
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
                     "  -V, --version      show the version and the release of the data, and exit\n"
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

// What the arguments name, before the options are checked against each other.
struct Given {
    bool number = false;
    bool text = false;
    bool loose = false;
    bool dump = false;
    bool address = false;
    bool csv = false;
    // Bare --color and no --color both leave Auto.
    Color color = Color::Auto;
    // Everything not taken as an option, in argument order. The first is the KEY, unless under
    // --dump or -a, where every operand is a FILE, ADDRESS or CSV.
    QStringList operands;
    AddressMode values;  // -a's options that take a value; the rest is settled in settle()
};

// The options that take no value: the long name, the letter (0: none).
struct Flag {
    QStringView name;
    char16_t letter;
    // A pointer to the Given member the flag sets, so the same table serves the long name and the
    // letter.
    bool Given::*field;
};
// Only the letters here may be grouped, as in -nl. --dump and --csv have no letter and can be
// given only by their long name.
constexpr Flag Flags[] = {
    {u"--number", u'n', &Given::number},
    {u"--text", u't', &Given::text},
    {u"--loose", u'l', &Given::loose},
    {u"--dump", 0, &Given::dump},
    {u"--address", u'a', &Given::address},
    {u"--csv", 0, &Given::csv},
};

// The options of -a that take a value, as "--column=2", "--column 2" or
// "-o FILE": true when args[k] is one (k then past its value), with the usage
// error when its value is missing.
bool takeAddressValue(const QStringList &args, qsizetype &k, Given &g, std::optional<QString> &error)
{
    const QString &a = args[k];
    // "-o" has no "=" form: valueOf accepts "=" only after names that begin with "--". So "-o=x"
    // is not taken here, and takeOption then reports -o as an unknown letter.
    const std::pair<QStringView, QString *> single[] = {
        {u"--column", &g.values.column}, {u"--output", &g.values.output}, {u"-o", &g.values.output}};
    const auto valueOf = [&](QStringView name) -> std::optional<QString> {
        // The '=' must follow the name directly, so "--columns" is not taken as --column.
        // "--column=" gives an empty value.
        if (name.startsWith(u"--") && a.startsWith(name) && a.size() > name.size() && a[name.size()] == u'=')
            return a.mid(name.size() + 1);
        if (a != name)
            return std::nullopt;
        // A value missing at the end still counts the option as taken. The error is set, and the
        // caller stops on it.
        if (k + 1 >= args.size()) {
            error = QStringLiteral("%1 needs a value").arg(a);
            return QString();
        }
        // The next argument is taken whatever it is, even one that starts with "-", and k moves
        // past it: "--column -2" gives "-2".
        return args[++k];
    };
    for (const auto &[name, field] : single) {
        if (const auto v = valueOf(name)) {
            *field = *v;
            return true;
        }
    }
    // Each --data value is appended, in order, while --column and --output keep only their last
    // value.
    if (const auto v = valueOf(u"--data")) {
        g.values.data += *v;
        return true;
    }
    return false;
}

enum class Answer { None, Help, Version };

// --help or --version when one stands before "--" (a group of short options
// counts when it holds h or V): the first of them.
Answer helpOrVersion(const QStringList &args)
{
    for (const QString &a : args) {
        // Arguments after "--" are operands, so a KEY such as "-h" there does not ask for help.
        if (a == u"--")
            break;
        // Any single-dash argument that holds h or V counts, even with unknown letters beside it
        // ("-xh" shows help). Which arguments are option values is not known here, so in "-o -h"
        // the -h still asks for help. "--help=x" is no match, because long names are compared
        // whole.
        const bool letters = a.startsWith(u'-') && !a.startsWith(u"--");
        if (a == u"--help" || (letters && a.contains(u'h')))
            return Answer::Help;
        if (a == u"--version" || (letters && a.contains(u'V')))
            return Answer::Version;
    }
    return Answer::None;
}

// --color=WHEN's WHEN, with the synonyms grep and ls take.
std::optional<Color> colorOf(QStringView when)
{
    // Unknown words fall through to nullopt, and takeOption turns that into a usage error that
    // quotes the word.
    if (when == u"auto" || when == u"tty" || when == u"if-tty")
        return Color::Auto;
    if (when == u"always" || when == u"yes" || when == u"force")
        return Color::Always;
    if (when == u"never" || when == u"no" || when == u"none")
        return Color::Never;
    return std::nullopt;
}

// Takes one option argument (it starts with "-" and is not "-" or "--");
// the usage error it makes, if any.
std::optional<QString> takeOption(const QString &a, Given &g)
{
    for (const Flag &f : Flags) {
        if (a == f.name) {
            // A flag given twice just sets its field again; repeats are no error.
            g.*f.field = true;
            return std::nullopt;
        }
    }
    // Bare --color (or --colour) means auto, not always, and it never takes the next argument as
    // its value.
    if (a == u"--color" || a == u"--colour") {
        g.color = Color::Auto;
        return std::nullopt;
    }
    if (a.startsWith(u"--color=") || a.startsWith(u"--colour=")) {
        // The first '=' ends either spelling of the name, so WHEN is everything after it.
        const QString when = a.mid(a.indexOf(u'=') + 1);
        if (const auto color = colorOf(when)) {
            g.color = *color;
            return std::nullopt;
        }
        return QStringLiteral("--color takes auto, always or never, not '%1'").arg(when);
    }
    // Only long names reach this point, and every valid one has already matched above.
    if (a.startsWith(u"--"))
        return QStringLiteral("unknown option %1").arg(a);
    // Each letter of a group sets its flag in turn. The first unknown letter stops the group with
    // an error that names it: "-nx" reports -x.
    for (const QChar c : QStringView(a).sliced(1)) {
        const Flag *flag = nullptr;
        for (const Flag &f : Flags)
            if (f.letter && c == f.letter)
                flag = &f;
        if (!flag)
            return QStringLiteral("unknown option -%1 (a KEY starting with '-' follows '--')").arg(c);
        g.*flag->field = true;
    }
    return std::nullopt;
}

// The options once every argument is taken: those that exclude each other,
// the KEY, standard input named once.
std::variant<Options, int> settle(Given g)
{
    // -a is settled first and on its own terms. Its value options are kept and the search flags
    // refused. --color is accepted but not carried into the options.
    if (g.address) {
        if (g.number || g.text || g.loose || g.dump)
            return usageError(QStringLiteral("--address takes no search options"));
        if (!g.csv && !g.values.column.isEmpty())
            return usageError(QStringLiteral("--column goes with --csv"));
        Options o;
        o.address = g.values;
        o.address.on = true;
        o.address.csv = g.csv;
        // Under -a no KEY is taken and the count of "-" is not checked here; every operand goes to
        // the address command.
        o.address.operands = g.operands;
        return o;
    }
    // Any of -a's own options given without -a is an error, whatever else is given.
    if (g.csv || !g.values.column.isEmpty() || !g.values.data.isEmpty() || !g.values.output.isEmpty())
        return usageError(QStringLiteral("--csv, --column, --data and --output go with --address (-a)"));
    if (g.number && g.text)
        return usageError(QStringLiteral("--number and --text exclude each other"));
    if (g.number && g.loose)
        return usageError(QStringLiteral("--number and --loose exclude each other"));
    Options o;
    // --number and --text were refused together above, so this order only decides between them and
    // Auto.
    o.kind = g.number ? KeyKind::Number : (g.text ? KeyKind::Text : KeyKind::Auto);
    o.loose = g.loose;
    o.dump = g.dump;
    o.color = g.color;
    // With --dump no KEY is taken, and all operands are files. --color is let through with it.
    if (o.dump) {
        if (g.number || g.text || g.loose)
            return usageError(QStringLiteral("--dump takes no search options"));
    } else {
        if (g.operands.isEmpty())
            return usageError(QStringLiteral("a KEY is needed"));
        // The first operand is the KEY, even when it is "-": it then names the key, not standard
        // input.
        o.key = g.operands.takeFirst();
    }
    // The count is made after the KEY is taken, so "- -" searches for "-" in standard input.
    if (g.operands.count(QStringLiteral("-")) > 1)
        return usageError(QStringLiteral("standard input (-) can be read only once"));
    o.files = g.operands;
    return o;
}

}  // namespace

int usageError(const QString &why)
{
    // usageError returns 2, the status every caller returns at once for a bad command line.
    std::fprintf(stderr, "pellarin-find: %s\nTry 'pellarin-find --help' for more information.\n",
                 why.toUtf8().constData());
    return 2;
}

std::variant<Options, int> parseOptions(const QStringList &args)
{
    // Help and version are looked for before any parsing, so they win over any fault in the other
    // arguments.
    switch (helpOrVersion(args)) {
    case Answer::Help:
        std::fputs(Usage, stdout);
        return 0;
    case Answer::Version:
        // Only --version reads the settings, to describe the data in use; help prints the fixed
        // text alone.
        std::printf("pellarin-find %d.%d.%d\ndata: %s\n", PELLARIN_VERSION_MAJOR, PELLARIN_VERSION_MINOR,
                    PELLARIN_VERSION_REVISION, qPrintable(describeDataSource(settingsFiles())));
        return 0;
    case Answer::None:
        break;
    }
    Given given;
    bool optionsEnded = false;
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString &a = args[k];
        std::optional<QString> error;
        // Operands and options may come in any order. After "--", everything is an operand, and
        // "-" alone is always one.
        if (optionsEnded || a == u"-" || !a.startsWith(u'-'))
            given.operands += a;
        else if (a == u"--")
            optionsEnded = true;
        else if (takeAddressValue(args, k, given, error)) {
            // The loop stops at the first fault, so the error reported is the earliest in argument
            // order.
            if (error)
                return usageError(*error);
        } else if ((error = takeOption(a, given)))
            return usageError(*error);
    }
    // Only once every argument is taken are options that exclude each other, the KEY and "-"
    // checked.
    return settle(std::move(given));
}

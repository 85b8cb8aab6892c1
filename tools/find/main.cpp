// pellarin-find: searches data files from a shell, or dumps their record table.
//
//   pellarin-find [OPTION...] KEY [FILE...]   the result lines, sorted as the window lists them
//   pellarin-find --dump [FILE...]            every record in load order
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
// - "-" reads standard input (once); see input.h for its limit, options.h
//   for the command line.
//
// Kinds of search (searches.h):
// - exact (the default for text, -t): the window's search, proven equal to
//   its engine, but on each file's bytes, decoding only the lines that can
//   hold a hit and sorting only the hits (bytesearch.h);
// - postal number (a KEY of 3 to 7 ASCII digits with an optional hyphen
//   after the third, a KEY marked with 〒 or a whole number in full-width
//   digits, or -n; numberkey.h): records whose number field begins with
//   them;
// - loose (-l): loose/loosefold.h.

#include "input.h"
#include "numberkey.h"
#include "tools/find/address/command.h"
#include "options.h"
#include "output.h"
#include "searches.h"

#include "search/searchengine.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

enum class Mode { Dump, Number, Loose, Exact };

// What the options ask for: the mode and its key (for Number, the key's digits).
struct Task {
    Mode mode;
    QString key;
};

// The task, or 2 when -n names a KEY that is no postal number: a number key
// is settled before any file is read.
std::variant<Task, int> taskOf(const Options &o)
{
    if (o.dump)
        return Task{Mode::Dump, {}};
    if (o.loose)
        return Task{Mode::Loose, *o.key};
    if (o.kind != KeyKind::Text) {
        if (const auto digits = numberKeyDigits(*o.key, o.kind == KeyKind::Number))
            return Task{Mode::Number, *digits};
        if (o.kind == KeyKind::Number || hasPostalMark(*o.key))
            return usageError(
                QStringLiteral("not a postal number: '%1' (1 to 7 digits, a hyphen after the third)").arg(*o.key));
    }
    return Task{Mode::Exact, *o.key};
}

Outcome run(const Task &task, const QStringList &files, bool color, Workspace &space, Output &out)
{
    switch (task.mode) {
    case Mode::Dump:
        return dumpRecords(files, space, out);
    case Mode::Number:
        return findNumbers(files, task.key, color, space, out);
    case Mode::Loose:
        return findLoose(files, task.key, color, space, out);
    case Mode::Exact:
        return findExact(files, task.key, color, space, out);
    }
    return {};
}

// -a: the addresses' codes (find/address/command.h).
int findAddresses(const AddressMode &mode)
{
    address::Options ao;
    ao.operands = mode.operands;
    ao.csv = mode.csv;
    ao.column = mode.column;
    ao.data = mode.data;
    ao.output = mode.output;
    if (ao.data.isEmpty())
        ao.settingsData = settingsFiles();
    return address::run(ao);
}

// The not-found line and the final status, on standard error.
void reportFound(qsizetype found)
{
    if (found == 0)
        std::fprintf(stderr, "%s\n", NotFoundLine.toUtf8().constData());
    std::fprintf(stderr, "%s\n", finishedText(found).toUtf8().constData());
}

// Ends the process once all is written, without running destructors: they
// would only give back memory and maps the system takes back anyway, a
// millisecond of a short search. Under the address sanitizer they run, so
// that leaks are still looked for.
[[noreturn]] void exitNow(int code)
{
#if defined(__SANITIZE_ADDRESS__)
    std::exit(code);
#else
    std::fflush(stderr);
    std::_Exit(code);
#endif
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto parsed = parseOptions(QCoreApplication::arguments().mid(1));
    if (const int *code = std::get_if<int>(&parsed))
        return *code;
    const Options &options = std::get<Options>(parsed);
    if (options.address.on)
        return findAddresses(options.address);
    const auto task = taskOf(options);
    if (const int *code = std::get_if<int>(&task))
        return *code;

    const QStringList files = options.files.isEmpty() ? settingsFiles() : options.files;
    if (files.isEmpty()) {
        std::fputs("pellarin-find: no FILE named and no data files listed in Pellarin's settings\n", stderr);
        return 2;
    }
    Workspace space;
    Output out;
    const Outcome outcome = run(std::get<Task>(task), files, useColor(options.color), space, out);
    // A listed file of the settings that cannot be used is skipped; a named
    // one makes the status 2.
    const bool failed = !outcome.allUsable && !options.files.isEmpty();
    if (!outcome.written)
        return 2;
    if (std::get<Task>(task).mode == Mode::Dump)
        return failed ? 2 : 0;
    reportFound(outcome.found);
    exitNow(failed ? 2 : outcome.found > 0 ? 0 : 1);
}

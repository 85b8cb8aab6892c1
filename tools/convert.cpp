// pellarin-convert: Japan Post's postal-code files into data files. The
// rules live in convert/; this is the command line.
//
// Exit status: 0 done (a summary line on standard error); 1 an input cannot
// be read or converted (the message names the file, the line and the reason),
// or an output cannot be written, and then nothing is written; 2 a usage
// error.

#include "convert/converter.h"
#include "convert/inputfile.h"

#include "generated/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Printed on stdout for --help and -h; the exit statuses it lists are the values main returns.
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

// Every diagnostic goes to standard error, encoded as UTF-8 and prefixed with the program name.
void say(const QString &message)
{
    std::fprintf(stderr, "pellarin-convert: %s\n", message.toUtf8().constData());
}

// Returns the usage exit status, so a caller can write "return usageError(...)" in a single step.
int usageError(const QString &why)
{
    say(why);
    std::fputs("Try 'pellarin-convert --help'.\n", stderr);
    return 2;
}

// The singular form is used only for exactly one. For example, counted(1, "record", "records")
// gives "1 record", while 0 and 3 give "0 records" and "3 records".
QString counted(qsizetype n, const char *one, const char *many)
{
    return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

enum class Difference { None, Add, Remove };

// Only the file name's prefix decides the kind, compared in upper case; the contents are never
// looked at. For example, "/tmp/add_2401.zip" becomes "ADD_2401.ZIP", which is Add; "KEN_ALL.CSV"
// is None.
Difference differenceKind(const QString &path)
{
    const QString name = QFileInfo(path).fileName().toUpper();
    if (name.startsWith(QStringLiteral("ADD_")) || name.startsWith(QStringLiteral("JADD")))
        return Difference::Add;
    if (name.startsWith(QStringLiteral("DEL_")) || name.startsWith(QStringLiteral("JDEL")))
        return Difference::Remove;
    return Difference::None;
}

// Writes every file under a temporary name first; the renames come last.
bool writeAll(const QString &folder, const std::map<QString, QByteArray> &files)
{
    // mkpath(".") creates the folder and any missing parents, and it also succeeds when the folder
    // already exists.
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) {
        say(QStringLiteral("%1: cannot create the output folder").arg(folder));
        return false;
    }
    std::vector<std::unique_ptr<QSaveFile>> outs;
    for (const auto &[name, data] : files) {
        auto out = std::make_unique<QSaveFile>(dir.filePath(name));
        // A short write counts as a failure. Returning here destroys the uncommitted QSaveFiles,
        // which discards their temporary files, so no target file has been replaced yet.
        if (!out->open(QIODevice::WriteOnly) || out->write(data) != data.size()) {
            say(QStringLiteral("%1: cannot write: %2").arg(out->fileName(), out->errorString()));
            return false;
        }
        outs.push_back(std::move(out));
    }
    // Commits run only after every file was written in full, in the map's order by file name.
    for (const auto &out : outs) {
        if (!out->commit()) {
            say(QStringLiteral("%1: cannot write: %2").arg(out->fileName(), out->errorString()));
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);

    // --help and --version win wherever they stand (before a "--").
    for (const QString &a : args) {
        if (a == u"--")
            break;
        if (a == u"--help" || a == u"-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (a == u"--version") {
            std::printf("pellarin-convert %d.%d.%d\n", PELLARIN_VERSION_MAJOR, PELLARIN_VERSION_MINOR,
                        PELLARIN_VERSION_REVISION);
            return 0;
        }
    }

    convert::Options options;
    std::optional<QString> outDir, updateDir;
    QStringList inputs;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Accepts "--out DIR", which consumes the next argument by advancing i, or "--out=DIR".
        // For example, "--out=data" has a name of 5 characters, so mid(6) gives "data", while
        // "--out=" gives "" and is refused. It returns an exit status on error and nullopt on
        // success.
        auto value = [&](const QString &name, std::optional<QString> &into) -> std::optional<int> {
            if (into)
                return usageError(QStringLiteral("%1 given twice").arg(name));
            if (a == name) {
                if (++i == args.size())
                    return usageError(QStringLiteral("%1 needs a value").arg(name));
                into = args[i];
            } else {
                into = a.mid(name.size() + 1);
            }
            if (into->isEmpty())
                return usageError(QStringLiteral("%1 needs a value").arg(name));
            return std::nullopt;
        };
        // Matches the exact option or "option=", so an argument such as "--outdir" is an unknown
        // option rather than --out.
        auto is = [&](const char *name) {
            return a == QLatin1StringView(name) || a.startsWith(QLatin1StringView(name) + u'=');
        };
        // A bare "-", any word not starting with "-", and everything after "--" are input paths.
        if (optionsEnded || !a.startsWith(u'-') || a.size() == 1) {
            inputs += a;
        } else if (a == u"--") {
            optionsEnded = true;
        } else if (a == u"--keep-notes") {
            options.keepNotes = true;
        } else if (a == u"--drop-notes") {
            options.keepNotes = false;
        } else if (is("--out")) {
            if (const auto code = value(QStringLiteral("--out"), outDir))
                return *code;
        } else if (is("--update")) {
            if (const auto code = value(QStringLiteral("--update"), updateDir))
                return *code;
        } else if (is("--release")) {
            // The release is collected into a local optional because value() needs one. A repeat
            // is detected through options.release instead, which can only be non-empty once the
            // option was given, since value() refuses an empty value.
            std::optional<QString> release;
            if (!options.release.isEmpty())
                return usageError(QStringLiteral("--release given twice"));
            if (const auto code = value(QStringLiteral("--release"), release))
                return *code;
            options.release = *release;
        } else {
            return usageError(QStringLiteral("unknown option %1").arg(a));
        }
    }
    if (outDir && updateDir)
        return usageError(QStringLiteral("--out and --update exclude each other"));
    if (!outDir && !updateDir)
        return usageError(QStringLiteral("no output folder (--out DIR, or --update DIR)"));
    if (inputs.isEmpty())
        return usageError(QStringLiteral("no input file"));
    // An argument given as "" compares equal to QString(), so an empty path is caught here before
    // any file is opened.
    if (inputs.contains(QString()))
        return usageError(QStringLiteral("empty input path"));

    // Conversion errors are thrown as convert::Failure and caught at the end as exit status 1.
    // Because writing only starts after all inputs are read, a throw before that leaves DIR
    // untouched.
    try {
        if (outDir) {
            convert::Converter converter(options);
            for (const QString &input : inputs) {
                // Difference files are recognised by name alone and are refused before anything is
                // read.
                if (differenceKind(input) != Difference::None)
                    throw convert::Failure{input, 0,
                                           QStringLiteral("a monthly difference file: apply it to a converted folder "
                                                          "with --update DIR, or convert Japan Post's full files")};
                // One input can give several parts, such as a zip of CSV files. All parts of all
                // inputs go into the one converter, which is how inputs add up.
                for (const convert::InputPart &part : convert::readInput(input))
                    converter.add(part.file, part.bytes, part.source);
            }
            // The converter is asked for its output only now, after every input converted, so
            // nothing is written if any input fails.
            const std::map<QString, QByteArray> files = converter.files();
            if (!writeAll(*outDir, files))
                return 1;
            const QStringList summary{counted(qsizetype(files.size()), "file written", "files written"),
                                      counted(converter.records(), "record", "records"),
                                      counted(converter.joinedRows(), "row joined", "rows joined"),
                                      counted(converter.duplicates(), "duplicate dropped", "duplicates dropped")};
            std::fprintf(stderr, "%s\n", summary.join(QStringLiteral(", ")).toUtf8().constData());
            return 0;
        }

        // Rows to add and rows to remove are kept apart in two converters with the same options,
        // so each side is converted by the same rules as a full file.
        convert::Converter added(options), removed(options);
        QStringList names;
        for (const QString &input : inputs) {
            const Difference kind = differenceKind(input);
            if (kind == Difference::None)
                throw convert::Failure{input, 0,
                                       QStringLiteral("not a difference file: Japan Post names them ADD_YYMM and "
                                                      "DEL_YYMM (JADDYYMM and JDELYYMM for offices); a full file "
                                                      "is converted with --out DIR")};
            for (const convert::InputPart &part : convert::readInput(input)) {
                (kind == Difference::Add ? added : removed).add(part.file, part.bytes, part.source);
                // Every part's source is recorded in order and handed to applyDifferences along
                // with the rows.
                names += part.source;
            }
        }
        // The release date is attached only to the last source's name.
        if (!options.release.isEmpty())
            names.back() += QStringLiteral(", released by Japan Post on ") + options.release;
        std::map<QString, QByteArray> existing;
        // Loads the current content of each data file that either converter touches, reading each
        // file at most once. A file missing from the folder is skipped and so is absent from
        // existing.
        for (const convert::Converter *c : {&added, &removed}) {
            for (const auto &[name, section] : c->sections()) {
                QFile f(QDir(*updateDir).filePath(name));
                if (existing.count(name) || !f.exists())
                    continue;
                if (!f.open(QIODevice::ReadOnly))
                    throw convert::Failure{f.fileName(), 0, QStringLiteral("cannot read: %1").arg(f.errorString())};
                existing[name] = f.readAll();
            }
        }
        // The updated contents are computed in memory and written by the same all-or-nothing
        // writeAll as --out.
        const std::map<QString, QByteArray> files
            = convert::applyDifferences(*updateDir, existing, added, removed, names);
        if (!writeAll(*updateDir, files))
            return 1;
        // The added and removed counts are the records the difference files held, not a count of
        // changes in the folder.
        std::fprintf(stderr, "%s, %s added, %s removed\n",
                     qPrintable(counted(qsizetype(files.size()), "file updated", "files updated")),
                     qPrintable(counted(added.records(), "record", "records")),
                     qPrintable(counted(removed.records(), "record", "records")));
        return 0;
    } catch (const convert::Failure &f) {
        say(f.message());
        return 1;
    }
}

// pellarin-convert: Japan Post's postal-code files into data files. The
// rules live in pellarin_convert (converter.h, differences.h); this is the
// command line: the options (options.h), then one step per mode.
//
// Exit status: 0 done (a summary line on standard error), or --refresh found
// the data already current; 1 an input cannot be fetched, read or converted
// (the message names the file or address, the line and the reason), or an
// output cannot be written, and then nothing is written; 2 a usage error.

#include "converter.h"
#include "differences.h"
#include "folder.h"
#include "inputfile.h"
#include "options.h"
#include "refresh.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

QString counted(qsizetype n, const char *one, const char *many)
{
    return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
}

// --out: Japan Post's full files converted into the folder. Throws Failure.
bool convertFiles(const CommandLine &c)
{
    convert::Converter converter(c.options);
    for (const QString &input : c.inputs) {
        if (convert::differenceKind(input) != convert::Difference::None)
            throw convert::Failure{input, 0,
                                   QStringLiteral("a monthly difference file: apply it to a converted folder with "
                                                  "--update DIR, or convert Japan Post's full files")};
        for (const convert::InputPart &part : convert::readInput(input))
            converter.add(part.file, part.bytes, part.source);
    }
    const std::map<QString, QByteArray> files = converter.files();
    if (!convert::writeFolderFiles(*c.outDir, files))
        return false;
    const QStringList summary{counted(qsizetype(files.size()), "file written", "files written"),
                              counted(converter.records(), "record", "records"),
                              counted(converter.joinedRows(), "row joined", "rows joined"),
                              counted(converter.duplicates(), "duplicate dropped", "duplicates dropped")};
    std::fprintf(stderr, "%s\n", summary.join(QStringLiteral(", ")).toUtf8().constData());
    return true;
}

// --update: the difference files applied to the folder. Throws Failure.
bool updateFolder(const CommandLine &c)
{
    convert::Converter added(c.options), removed(c.options);
    QStringList names;
    for (const QString &input : c.inputs) {
        const convert::Difference kind = convert::differenceKind(input);
        if (kind == convert::Difference::None)
            throw convert::Failure{input, 0,
                                   QStringLiteral("not a difference file: Japan Post names them ADD_YYMM and "
                                                  "DEL_YYMM (JADDYYMM and JDELYYMM for offices); a full file "
                                                  "is converted with --out DIR")};
        for (const convert::InputPart &part : convert::readInput(input)) {
            (kind == convert::Difference::Add ? added : removed).add(part.file, part.bytes, part.source);
            names += part.source;
        }
    }
    if (!c.options.release.isEmpty())
        names.back() += QStringLiteral(", released by Japan Post on ") + c.options.release;
    QStringList touched;
    for (const convert::Converter *converter : {&added, &removed})
        for (const auto &[name, section] : converter->sections())
            touched += name;
    const std::map<QString, QByteArray> files = convert::applyDifferences(
        *c.updateDir, convert::readFolderFiles(*c.updateDir, touched), added, removed, names);
    if (!convert::writeFolderFiles(*c.updateDir, files))
        return false;
    std::fprintf(stderr, "%s, %s added, %s removed\n",
                 qPrintable(counted(qsizetype(files.size()), "file updated", "files updated")),
                 qPrintable(counted(added.records(), "record", "records")),
                 qPrintable(counted(removed.records(), "record", "records")));
    return true;
}

// --refresh: Japan Post's newest release into the data root. Throws Failure.
bool refreshData(const CommandLine &c)
{
    convert::RefreshOptions o;
    o.dataRoot = c.dataRoot.value_or(QString::fromUtf8(DefaultDataRoot));
    o.from = c.from.value_or(QString());
    o.force = c.force;
    o.limits.timeoutSeconds = c.timeoutSeconds;
    o.howToRun = QStringLiteral("run it as root: sudo pellarin-convert --refresh");
    if (c.dataRoot)
        o.howToRun += QStringLiteral(" --data-root ") + *c.dataRoot;
    const convert::RefreshResult r = convert::refresh(o);
    if (!r.switched) {
        say(QStringLiteral("already current (release %1): %2 in %3, nothing changed")
                .arg(r.release, counted(r.records, "record", "records"), counted(r.files, "file", "files")));
        return true;
    }
    for (const QString &path : r.leftOver)
        say(QStringLiteral("%1: warning: an older release could not be removed").arg(path));
    const qsizetype change = r.records - r.previousRecords;
    const QString compared = r.previousRecords == 0 ? QStringLiteral("no data before")
        : change == 0                               ? QStringLiteral("as many as before")
                                                    : QStringLiteral("%1 %2 than the %3 before")
                            .arg(qAbs(change))
                            .arg(QLatin1String(change < 0 ? "fewer" : "more"))
                            .arg(r.previousRecords);
    say(QStringLiteral("release %1 in place (%2): %3, %4 (%5)")
            .arg(r.release, QDir(o.dataRoot).filePath(r.release), counted(r.files, "file", "files"),
                 counted(r.records, "record", "records"), compared));
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const auto parsed = parseCommandLine(QCoreApplication::arguments().mid(1));
    if (const int *code = std::get_if<int>(&parsed))
        return *code;
    const CommandLine &c = std::get<CommandLine>(parsed);
    try {
        if (c.refresh)
            return refreshData(c) ? 0 : 1;
        return (c.outDir ? convertFiles(c) : updateFolder(c)) ? 0 : 1;
    } catch (const convert::Failure &f) {
        say(f.message());
        return 1;
    }
}

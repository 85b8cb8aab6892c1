// --refresh, step by step; nothing points at the new files before every
// check has passed:
//
// 1. The data root opened and locked (dataroot.h).
// 2. ken_all.zip and jigyosyo.zip fetched into the staging folder, or taken
//    from the local folder given. utf_ken_all.zip is neither fetched nor
//    read: it holds the same towns as ken_all.zip in another form, and the
//    data files are made from ken_all.zip alone, as the bundled ones are, so
//    it would add a download and nothing to the data.
// 3. Both read whole, in memory, as the converter reads any input: each must
//    be a complete zip archive (every member inflated, its CRC checked).
//    Members are never written out, so their names never become paths.
// 4. The release's name: the date the archive records for KEN_ALL.CSV (the
//    latest of its CSV members). Japan Post reuses its download addresses,
//    so the archive is the only thing that dates the data.
// 5. Converted by the converter's own rules: ken_all.zip must give address
//    rows and jigyosyo.zip office rows, every row as --out takes it. The
//    comment lines name the date.
// 6. Set against the current release (the data files DIR/current points at,
//    read by the loader's rules): the same section and record lines in every
//    data file, the same files, is "already current" and changes nothing.
//    A release with more than MaxLossPercent per cent fewer records is
//    refused unless forced.
// 7. Written into the staging folder, synced, moved to DIR/<release>, and
//    current switched to it. A release folder of that name that current
//    points at already (Japan Post's date unchanged, the records not) makes
//    the new one <release>.2 (.3, ...); a folder (not a link) that holds the
//    same records is used as it is; anything else of that name is replaced.
// 8. The previous release folder stays (a reader may still be on it); older
//    release folders go, and so does the staging folder.
// A failure before the switch leaves current and every release as they
// were; the staging folder is removed, and removed again by the next run if
// this one broke off.

#include "refresh.h"

#include "converter.h"
#include "dataroot.h"
#include "failure.h"
#include "inputfile.h"

#include "data/datafile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

namespace convert {

namespace {

const QString KenAllName = QStringLiteral("ken_all.zip");
const QString JigyosyoName = QStringLiteral("jigyosyo.zip");
const QString StagedName = QStringLiteral("release");

// A release's data files as the loader reads them, by file name.
using Release = std::map<QString, DataFileContent>;

// The data files of a folder; a file that is not a data file does not count.
Release readRelease(const QString &folder)
{
    Release release;
    for (const QString &path : dataFilesIn(folder)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        DataFileContent content;
        if (readDataContent(file.readAll(), content) == FileOutcome::Read)
            release[QFileInfo(path).fileName()] = std::move(content);
    }
    return release;
}

Release parseRelease(const std::map<QString, QByteArray> &files)
{
    Release release;
    for (const auto &[name, bytes] : files)
        readDataContent(bytes, release[name]);
    return release;
}

bool sameRecords(const Release &a, const Release &b)
{
    if (a.size() != b.size())
        return false;
    for (const auto &[name, content] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second.section != content.section || other->second.records != content.records)
            return false;
    }
    return true;
}

qsizetype recordCount(const Release &release)
{
    qsizetype n = 0;
    for (const auto &[name, content] : release)
        n += content.records.size();
    return n;
}

// One of Japan Post's archives, fetched or found, and read.
std::vector<InputPart> takeArchive(const RefreshOptions &o, DataRoot &root, const QString &name,
                                   const char *japanPostAddress)
{
    QString path, shown;
    if (o.from.isEmpty() || isWebAddress(o.from)) {
        shown = o.from.isEmpty() ? QString::fromLatin1(japanPostAddress)
                                 : (o.from.endsWith(u'/') ? o.from : o.from + u'/') + name;
        path = QDir(root.staging()).filePath(name);
        download(shown, path, o.limits);
    } else {
        path = shown = QDir(o.from).filePath(name);
    }
    std::vector<InputPart> parts = readInput(path, shown);
    for (const InputPart &part : parts)
        if (!part.modified.isValid())
            throw Failure{shown, 0, QStringLiteral("not a zip archive")};
    return parts;
}

// The release's name: the latest date among ken_all.zip's CSV members.
QString releaseName(const std::vector<InputPart> &addresses)
{
    QDateTime latest;
    for (const InputPart &part : addresses)
        if (!latest.isValid() || part.modified > latest)
            latest = part.modified;
    return latest.date().toString(QStringLiteral("yyyy-MM-dd"));
}

void addAll(Converter &converter, const std::vector<InputPart> &parts, Layout expected)
{
    for (const InputPart &part : parts)
        if (converter.add(part.file, part.bytes, part.source) != expected)
            throw Failure{part.file, 0,
                          expected == Layout::Addresses
                              ? QStringLiteral("office rows (JIGYOSYO layout) where Japan Post's addresses belong")
                              : QStringLiteral("address rows (KEN_ALL layout) where Japan Post's offices belong")};
}

// The folder DIR/name names, resolved.
QString resolved(const DataRoot &root, const QString &name)
{
    return QFileInfo(root.filePath(name)).canonicalFilePath();
}

// Puts the staged release in place under its name or the next free one
// (see 7 above); the name it got.
QString install(DataRoot &root, const QString &staged, const QString &release, const Release &fresh,
                const QString &current)
{
    for (int n = 1; n < 100; ++n) {
        const QString name = n == 1 ? release : release + u'.' + QString::number(n);
        if (!root.exists(name)) {
            root.install(staged, name);
            return name;
        }
        const QString target = resolved(root, name);
        if (!target.isEmpty() && target == current)
            continue;
        const QFileInfo there(root.filePath(name));
        if (there.isDir() && !there.isSymLink() && sameRecords(readRelease(there.filePath()), fresh))
            return name;
        root.install(staged, name);
        return name;
    }
    throw Failure{root.filePath(release), 0, QStringLiteral("too many release folders of this date")};
}

RefreshResult run(const RefreshOptions &o, DataRoot &root)
{
    const QString current = root.currentFolder();
    const std::vector<InputPart> addresses = takeArchive(o, root, KenAllName, JapanPostKenAll);
    const std::vector<InputPart> offices = takeArchive(o, root, JigyosyoName, JapanPostJigyosyo);

    RefreshResult result;
    result.release = releaseName(addresses);
    Options options;
    options.dated = result.release;
    Converter converter(options);
    addAll(converter, addresses, Layout::Addresses);
    addAll(converter, offices, Layout::Offices);
    const std::map<QString, QByteArray> files = converter.files();
    const Release fresh = parseRelease(files);
    result.files = qsizetype(files.size());
    result.records = recordCount(fresh);

    const Release before = current.isEmpty() ? Release() : readRelease(current);
    result.previousRecords = recordCount(before);
    if (!before.empty() && sameRecords(before, fresh))
        return result;
    const qsizetype lost = result.previousRecords - result.records;
    if (!o.force && lost * 100 > result.previousRecords * MaxLossPercent)
        throw Failure{root.filePath(QStringLiteral("current")), 0,
                      QStringLiteral("the new release (%1) has %2 records, %3 fewer than the %4 of the current "
                                     "one: more than %5 % fewer is refused; give --force to take it")
                          .arg(result.release)
                          .arg(result.records)
                          .arg(lost)
                          .arg(result.previousRecords)
                          .arg(MaxLossPercent)};

    const QString staged = QDir(root.staging()).filePath(StagedName);
    writeSynced(staged, files);
    result.release = install(root, staged, result.release, fresh, current);
    try {
        root.switchTo(result.release);
    } catch (...) {
        root.undoInstall();
        throw;
    }
    result.switched = true;

    QStringList keep{result.release};
    if (!current.isEmpty() && QFileInfo(current).absolutePath() == QFileInfo(root.path()).canonicalFilePath())
        keep += QFileInfo(current).fileName();
    result.leftOver = root.removeReleasesExcept(keep);
    return result;
}

}  // namespace

RefreshResult refresh(const RefreshOptions &options)
{
    DataRoot root(options.dataRoot, options.howToRun);
    try {
        RefreshResult result = run(options, root);
        try {
            root.removeStaging();
        } catch (const Failure &f) {
            result.leftOver += f.file;
        }
        return result;
    } catch (...) {
        try {
            root.removeStaging();
        } catch (const Failure &) {
            // The next run removes it.
        }
        throw;
    }
}

}  // namespace convert

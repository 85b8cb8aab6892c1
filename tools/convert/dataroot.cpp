// The data root's folders and links (dataroot.h), by POSIX calls:
// - The lock is flock(2) on DIR/.lock, held for the process's life: a
//   refresh that breaks off frees it when it ends.
// - Files are written with mode 0644 and folders made with 0755 whatever the
//   umask, so every user can read a release that root made; each file, then
//   its folder, is synced (fsync) before anything points at it.
// - A folder is replaced by renaming the old one into the staging folder and
//   the new one into its place; current is switched by rename(2) of a new
//   link over it, which readers see either before or after, never between.
// - Removal (std::filesystem::remove_all) never follows a symbolic link, and
//   only release folders directly in DIR and the staging folder are removed.

#include "dataroot.h"

#include "failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace convert {

namespace {

// Names inside the data root: the lock file, the hidden staging folder that each start removes,
// the link readers follow, the link built beside it before it is renamed over current, and, inside
// staging, the folder a replaced release is moved to.
const QString LockName = QStringLiteral(".lock");
const QString StagingName = QStringLiteral(".staging");
const QString CurrentName = QStringLiteral("current");
const QString NewCurrentName = QStringLiteral(".current.new");
const QString ReplacedName = QStringLiteral("replaced");

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

Failure systemFailure(const QString &path, const QString &what, int error)
{
    return Failure{path, 0, what + QStringLiteral(": ") + systemWords(error)};
}

// Uses lstat, so a symbolic link counts as present even when its target is missing; this is how a
// leftover .current.new is found.
bool lexists(const QString &path)
{
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0;
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw systemFailure(folder, QStringLiteral("cannot open the folder to sync it"), errno);
    const int result = ::fsync(fd);
    // errno is saved before close, which may change it, so the message names the fsync error.
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throw systemFailure(folder, QStringLiteral("cannot sync"), error);
}

// Removes path and all below it without following links; false if it stays.
bool removeAll(const QString &path)
{
    std::error_code error;
    // The error_code form reports failure instead of throwing; lexists then confirms that nothing
    // is left at path.
    std::filesystem::remove_all(std::filesystem::path(encoded(path).toStdString()), error);
    return !error && !lexists(path);
}

void writeFileSynced(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw systemFailure(path, QStringLiteral("cannot write"), errno);
    qsizetype done = 0;
    // fchmod sets 0644 even when the file already existed or the umask narrowed the mode given to
    // open, which applies only on creation.
    int error = ::fchmod(fd, 0644) == 0 ? 0 : errno;
    // Loops until every byte is written: a short write goes on from done, EINTR retries, and any
    // other error ends the loop.
    while (!error && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else
            done += n;
    }
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // A close error is reported only when nothing failed before, so the first error is the one
    // thrown.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (error)
        throw systemFailure(path, QStringLiteral("cannot write"), error);
}

}  // namespace

QString currentLink(const QString &dataRoot)
{
    return QDir(QDir::cleanPath(dataRoot)).filePath(CurrentName);
}

bool isReleaseName(const QString &name)
{
    // Accepts four digits, a hyphen, two digits, a hyphen, two digits, and optionally a dot with
    // one to four digits; removeReleasesExcept touches only folders named so.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}(\\.[0-9]{1,4})?$"));
    return pattern.match(name).hasMatch();
}

void writeSynced(const QString &folder, const std::map<QString, QByteArray> &files)
{
    // EEXIST is allowed so that an existing folder is reused; chmod then forces 0755 on it as
    // well.
    if (::mkdir(encoded(folder).constData(), 0755) != 0 && errno != EEXIST)
        throw systemFailure(folder, QStringLiteral("cannot make the folder"), errno);
    if (::chmod(encoded(folder).constData(), 0755) != 0)
        throw systemFailure(folder, QStringLiteral("cannot set the folder's mode"), errno);
    for (const auto &[name, bytes] : files)
        writeFileSynced(QDir(folder).filePath(name), bytes);
    // The folder is synced after its files, so its entries are on disk before the caller moves it
    // into place.
    syncFolder(folder);
}

DataRoot::DataRoot(const QString &dir, const QString &howToRun) : m_dir(QDir::cleanPath(dir))
{
    struct stat st {};
    if (::stat(encoded(m_dir).constData(), &st) != 0)
        throw systemFailure(m_dir, QStringLiteral("cannot use the data folder"), errno);
    if (!S_ISDIR(st.st_mode))
        throw Failure{m_dir, 0, QStringLiteral("cannot use the data folder: not a folder")};
    if (::access(encoded(m_dir).constData(), W_OK | X_OK) != 0) {
        const int error = errno;
        QString why = QStringLiteral("no write access to the data folder: ") + systemWords(error);
        // The howToRun hint is added only for permission errors, not for others such as a
        // read-only file system.
        if ((error == EACCES || error == EPERM) && !howToRun.isEmpty())
            why += QStringLiteral("; ") + howToRun;
        throw Failure{m_dir, 0, why};
    }
    const QString lockPath = filePath(LockName);
    // O_NOFOLLOW makes open fail when .lock is a symbolic link.
    m_lock = ::open(encoded(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (m_lock < 0)
        throw systemFailure(lockPath, QStringLiteral("cannot open the lock file"), errno);
    // A non-blocking try comes first so that a run that must wait can say why; the blocking flock
    // then retries on EINTR.
    if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            throw systemFailure(lockPath, QStringLiteral("cannot lock"), errno);
        std::fprintf(stderr, "pellarin-convert: %s: another refresh is running; waiting for it to end\n",
                     encoded(m_dir).constData());
        while (::flock(m_lock, LOCK_EX) != 0)
            if (errno != EINTR)
                throw systemFailure(lockPath, QStringLiteral("cannot lock"), errno);
    }
    // What a run that broke off left behind.
    removeStaging();
    // A link left at .current.new by a switchTo that broke off is removed, so the next switch
    // starts clean.
    if (lexists(filePath(NewCurrentName)) && ::unlink(encoded(filePath(NewCurrentName)).constData()) != 0)
        throw systemFailure(filePath(NewCurrentName), QStringLiteral("cannot remove"), errno);
}

DataRoot::~DataRoot()
{
    if (m_lock >= 0)
        ::close(m_lock);
}

QString DataRoot::filePath(const QString &name) const
{
    return m_dir + u'/' + name;
}

QString DataRoot::staging()
{
    if (m_staging.isEmpty()) {
        const QString path = filePath(StagingName);
        // mkdir fails if the folder exists, and the constructor's removeStaging makes sure it does
        // not; mode 0700 lets only the owner into half-built releases.
        if (::mkdir(encoded(path).constData(), 0700) != 0)
            throw systemFailure(path, QStringLiteral("cannot make the staging folder"), errno);
        m_staging = path;
    }
    return m_staging;
}

void DataRoot::removeStaging()
{
    const QString path = filePath(StagingName);
    if (lexists(path) && !removeAll(path))
        throw Failure{path, 0, QStringLiteral("cannot remove the staging folder of an earlier run")};
    m_staging.clear();
}

QString DataRoot::currentFolder() const
{
    const QString link = filePath(CurrentName);
    struct stat st {};
    if (::lstat(encoded(link).constData(), &st) != 0) {
        if (errno == ENOENT)
            return QString();
        throw systemFailure(link, QStringLiteral("cannot read"), errno);
    }
    // A current that is a real folder or file is never replaced; the refresh stops here instead.
    if (!S_ISLNK(st.st_mode))
        throw Failure{link, 0, QStringLiteral("not a symbolic link: it is left alone, and nothing is refreshed")};
    const QFileInfo target(link);
    // QFileInfo follows the link: a dangling link, or one to something other than a folder, gives
    // an empty result, and otherwise the fully resolved path comes back.
    return target.isDir() ? target.canonicalFilePath() : QString();
}

bool DataRoot::exists(const QString &name) const
{
    return lexists(filePath(name));
}

void DataRoot::install(const QString &staged, const QString &name)
{
    const QString target = filePath(name);
    // The replaced folder goes into staging, so it is removed along with the staging folder unless
    // undoInstall brings it back.
    const QString aside = QDir(staging()).filePath(ReplacedName);
    const bool replacing = lexists(target);
    if (replacing) {
        if (lexists(aside) && !removeAll(aside))
            throw Failure{aside, 0, QStringLiteral("cannot remove")};
        if (::rename(encoded(target).constData(), encoded(aside).constData()) != 0)
            throw systemFailure(target, QStringLiteral("cannot move aside the folder it replaces"), errno);
    }
    // These are set before the rename so undoInstall knows what to revert; if the rename fails,
    // the old folder is moved back and m_installed is cleared.
    m_installed = target;
    m_replaced = replacing;
    if (::rename(encoded(staged).constData(), encoded(target).constData()) != 0) {
        const int error = errno;
        m_installed.clear();
        if (replacing)
            ::rename(encoded(aside).constData(), encoded(target).constData());
        throw systemFailure(target, QStringLiteral("cannot put the new release in place"), error);
    }
}

void DataRoot::undoInstall()
{
    // Does nothing when no install is pending, including after switchTo, which clears m_installed
    // so that a switched release is never undone.
    if (m_installed.isEmpty())
        return;
    const QString target = std::exchange(m_installed, QString());
    removeAll(target);
    if (m_replaced)
        ::rename(encoded(QDir(staging()).filePath(ReplacedName)).constData(), encoded(target).constData());
}

void DataRoot::switchTo(const QString &name)
{
    const QString fresh = filePath(NewCurrentName);
    const QString link = filePath(CurrentName);
    syncFolder(m_dir);  // the release folder in place before anything points at it
    if (lexists(fresh) && ::unlink(encoded(fresh).constData()) != 0)
        throw systemFailure(fresh, QStringLiteral("cannot remove"), errno);
    // The link holds the bare release name, resolved relative to the data root, so it stays valid
    // if the whole root is moved.
    if (::symlink(encoded(name).constData(), encoded(fresh).constData()) != 0)
        throw systemFailure(fresh, QStringLiteral("cannot make the link"), errno);
    // rename(2) replaces current in one step; if it fails, the new link is removed and current is
    // left as it was.
    if (::rename(encoded(fresh).constData(), encoded(link).constData()) != 0) {
        const int error = errno;
        ::unlink(encoded(fresh).constData());
        throw systemFailure(link, QStringLiteral("cannot switch the link"), error);
    }
    m_installed.clear();
    try {
        syncFolder(m_dir);
    } catch (const Failure &) {
        // Switched; the system writes it out in its own time.
    }
}

QStringList DataRoot::removeReleasesExcept(const QStringList &keep)
{
    QStringList failed;
    const QStringList names
        = QDir(m_dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        if (!isReleaseName(name) || keep.contains(name))
            continue;
        struct stat st {};
        const QString path = filePath(name);
        // lstat checks once more, right before removal, that the entry is a real folder and not a
        // link.
        if (::lstat(encoded(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // Failures are gathered and returned rather than thrown, so one folder that cannot be
        // removed does not stop the rest.
        if (!removeAll(path))
            failed += path;
    }
    return failed;
}

}  // namespace convert

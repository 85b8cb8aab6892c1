#include "input.h"

#include "settings/programsettings.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// An open file's bytes, by what the file is.
QString readOpened(int fd, QByteArray &bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return systemError(errno);
    if (S_ISDIR(st.st_mode))
        return systemError(EISDIR);
    if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))
        return readAll(fd, bytes, 0, InputLimit);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    // Its size as the system gives it; a file that shrank meanwhile ends
    // early, one that grew is read to its size. A buffer too small is
    // replaced, not grown: its old bytes need no copy.
    if (qsizetype(st.st_size) > bytes.capacity())
        bytes = QByteArray();
    bytes.resize(qsizetype(st.st_size));
    return readAll(fd, bytes, 0, -1);
}

}  // namespace

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString readInput(const QString &name, QByteArray &bytes)
{
    bytes.resize(0);
    if (name == u"-")
        return readAll(STDIN_FILENO, bytes, 0, InputLimit);
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    const QString error = readOpened(fd, bytes);
    ::close(fd);
    return error;
}

QStringList settingsFiles()
{
    ProgramSettings s;
    loadSettings(SettingsStore(), s, QCoreApplication::applicationDirPath());
    return s.DataFiles.mid(1, s.DataFileCount);
}

// pellarin-find -a's input and output (io.h).

#include "io.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace address {

QString systemError(int error)
{
    // The C library's message for the error number, decoded from the local 8-bit encoding.
    return QString::fromLocal8Bit(std::strerror(error));
}

Output::Output(const QString &file)
{
    if (file.isEmpty()) {
        struct stat st {};
        // If fstat fails, stdout counts as not regular, so flushesWhenIdle() stays true and output
        // is written before each read.
        m_regular = ::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
        return;
    }
    m_file.emplace(file);
    if (!m_file->open(QIODevice::WriteOnly))
        throw Stop{file + QStringLiteral(": ") + m_file->errorString()};
}

void Output::put(QByteArrayView bytes)
{
    m_buffer.append(bytes.data(), bytes.size());
    // A put can carry the buffer past ChunkSize (65536): 60000 buffered plus 8000 more sends all
    // 68000 bytes in one flush.
    if (m_buffer.size() >= ChunkSize)
        flush();
}

void Output::flush()
{
    if (m_buffer.isEmpty())
        return;
    if (m_file) {
        if (m_file->write(m_buffer) != m_buffer.size())
            throw Stop{m_file->fileName() + QStringLiteral(": ") + m_file->errorString()};
    } else {
        const char *p = m_buffer.constData();
        qsizetype left = m_buffer.size();
        // write() may take only part of the buffer, so the loop advances p until nothing is left,
        // retrying on EINTR.
        while (left > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // Cleared before throwing, so a later flush or commit does not send the same bytes
                // again.
                m_buffer.clear();
                throw Stop{QStringLiteral("write error: ") + systemError(errno)};
            }
            p += n;
            left -= n;
        }
    }
    m_buffer.clear();
}

void Output::commit()
{
    flush();
    // Standard output has nothing to commit; a QSaveFile that fails to commit leaves the named
    // file as it was.
    if (m_file && !m_file->commit())
        throw Stop{m_file->fileName() + QStringLiteral(": ") + m_file->errorString()};
}

Input::Input(const QString &name, Output &out) : m_out(out)
{
    m_shown = name == u"-" ? QStringLiteral("(standard input)") : name;
    if (name == u"-") {
        m_fd = STDIN_FILENO;
        return;
    }
    m_fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        throw Stop{name + QStringLiteral(": ") + systemError(errno)};
    struct stat st {};
    // Opening a folder read-only can succeed, so fstat refuses it here and closes the descriptor,
    // since no destructor runs after a throw.
    if (::fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(m_fd);
        throw Stop{name + QStringLiteral(": ") + systemError(EISDIR)};
    }
    // Only descriptors opened here are closed by the destructor; standard input is left open.
    m_own = true;
}

Input::~Input()
{
    if (m_own)
        ::close(m_fd);
}

QByteArray Input::read()
{
    if (m_out.flushesWhenIdle())
        m_out.flush();
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(m_fd, chunk.data(), size_t(chunk.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Stop{m_shown + QStringLiteral(": ") + systemError(errno)};
        // A read of zero bytes gives an empty chunk, which marks the end of input.
        chunk.resize(n);
        return chunk;
    }
}

Stop Input::fault(qsizetype line, const QString &why) const
{
    return Stop{QStringLiteral("%1:%2: %3").arg(m_shown).arg(line).arg(why)};
}

}  // namespace address

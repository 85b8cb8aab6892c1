#pragma once

// pellarin-find -a's input and output: a file or standard input read a
// chunk at a time, and standard output or the file of -o.
//
// - Output gathers what is written and writes it out in chunks; a reader
//   that is about to wait for input writes out what it has first when the
//   output is a terminal or a pipe (so answers come as the input does),
//   never when it is a regular file (large writes). A failed write is a Stop.
// - With -o FILE the output goes through QSaveFile: a temporary file beside
//   FILE that takes its name at commit() only; dropped uncommitted, it
//   leaves FILE as it was.
// - Input opens a named file (a folder is refused) or takes standard input
//   ("-"); read() gives the next chunk, empty at the end.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <optional>

namespace address {

inline constexpr qsizetype ChunkSize = qsizetype(1) << 16;

// A failure that ends the run: the message, already complete.
struct Stop {
    QString message;
};

QString systemError(int error);

class Output
{
public:
    // Standard output when file is empty.
    explicit Output(const QString &file);
    void put(QByteArrayView bytes);
    // Whether a reader about to wait for input should flush() first.
    bool flushesWhenIdle() const { return !m_file && !m_regular; }
    void flush();
    void commit();

private:
    std::optional<QSaveFile> m_file;
    bool m_regular = false;
    QByteArray m_buffer;
};

class Input
{
public:
    // A file, or standard input for "-".
    Input(const QString &name, Output &out);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // The next chunk; empty at the end.
    QByteArray read();
    // A fault of the input's line, as a Stop naming both.
    Stop fault(qsizetype line, const QString &why) const;

private:
    Output &m_out;
    QString m_shown;
    int m_fd = -1;
    bool m_own = false;
};

}  // namespace address

#pragma once

// Runs one of the program's tools as a separate process and collects what it
// did: its exit code and its standard output and error as UTF-8 text.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testprocess {

struct Run {
    int code = -1;
    QString out, err;
    QStringList errLines() const { return err.split(u'\n', Qt::SkipEmptyParts); }
};

// env: the whole environment of the process (empty: this process's);
// workDir: its working folder (empty: this process's); input: what it reads
// on standard input, which is then closed. A process that does not finish
// within timeoutMs ends the test program.
inline Run run(const QString &program, const QStringList &args, int timeoutMs, const QString &workDir = {},
               const QProcessEnvironment &env = {}, const QByteArray &input = {})
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForStarted())
        qFatal("%s did not start", qPrintable(program));
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs))
        qFatal("%s did not finish", qPrintable(program));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace testprocess

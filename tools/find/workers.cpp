#include "workers.h"

#include "input.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace {

// Reads one file (named `name`, opened as `path`) into `bytes` and hands
// them to handle; the complaint to give on standard error when the file
// cannot be used, or an empty text.
QString readAndHandle(const QString &name, const QString &path, const FileHandler &handle, QByteArray &bytes)
{
    const QString shown = name == u"-" ? QStringLiteral("(standard input)") : name;
    const auto complaint = [&](const QString &why) { return shown + QStringLiteral(": ") + why; };
    if (name.isEmpty())
        return QStringLiteral("'': ") + systemError(ENOENT);
    if (const QString error = readInput(path, bytes); !error.isEmpty())
        return complaint(error);
    switch (handle(bytes)) {
    case FileOutcome::Read:
        return QString();
    case FileOutcome::WrongHeader:
        return complaint(QStringLiteral("not a data file (its first line is not QUENTAR@V2)"));
    case FileOutcome::NoSectionLine:
        return complaint(QStringLiteral("not a data file (no section line)"));
    default:
        return complaint(QStringLiteral("cannot read"));
    }
}

}  // namespace

bool handleFiles(const QStringList &files, const std::vector<Worker> &workers)
{
    // Every file opened through its folder as resolved now, once (a data
    // root's "current" switched meanwhile does not mix two releases); the
    // complaints name it as given. "-" is standard input.
    QStringList opened = resolveFolders(files);
    for (qsizetype i = 0; i < files.size(); ++i)
        if (files[i] == u"-")
            opened[i] = files[i];
    std::vector<QString> complaints(size_t(files.size()));
    std::atomic<qsizetype> next{0};
    const auto work = [&](const Worker &worker) {
        QByteArray bytes;
        for (qsizetype i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();)
            complaints[size_t(i)] = readAndHandle(files[i], opened[i], worker.handle, bytes);
        if (worker.finish)
            worker.finish();
    };
    std::vector<std::thread> threads;
    for (size_t w = 1; w < workers.size() && qsizetype(w) < files.size(); ++w)
        threads.emplace_back(work, std::cref(workers[w]));
    work(workers.front());
    for (std::thread &t : threads)
        t.join();
    bool all = true;
    for (const QString &c : complaints) {
        if (!c.isEmpty()) {
            std::fprintf(stderr, "pellarin-find: %s\n", c.toUtf8().constData());
            all = false;
        }
    }
    return all;
}

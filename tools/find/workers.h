#pragma once

// The files taken by workers: each worker reads the next file no worker has
// taken yet (a shared work queue, one atomic counter) and hands its bytes to
// its handler, so that all finish together whatever the files' sizes. The
// first worker runs on the calling thread, each further one on a thread of
// its own: code page 932 searching on every core, as ripgrep searches. The
// window's one-thread rule is the window's; this is a shell tool. With one
// worker the files are taken in order.

#include "data/datafile.h"

#include <QByteArrayView>
#include <QStringList>

#include <functional>
#include <vector>

// What is done with the bytes of one data file: its records loaded, or only
// its hits kept. Returns what the loader would make of the file.
using FileHandler = std::function<FileOutcome(QByteArrayView)>;

struct Worker {
    FileHandler handle;
    std::function<void()> finish;  // after the worker's last file, if given
};

// Hands every file, once, to a worker; true when all could be used. Each
// file that cannot be used is named on standard error with the reason, in
// the files' order, once all are done.
bool handleFiles(const QStringList &files, const std::vector<Worker> &workers);

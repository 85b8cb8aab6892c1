// Reload of the bundled Japan set (47 files), once and listed 10 and 100
// times over, and the parts it is made of: reading the bytes and decoding
// them from code page 932.

#include "data/datafile.h"
#include "data/recordtable.h"

#include "common/samples.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <benchmark/benchmark.h>

namespace {

// DataFiles style: entry 0 unused, then every .qnr file in name order.
QStringList sampleFiles()
{
    return samples::dataFiles();
}

int64_t totalBytes(const QStringList &files)
{
    // Empty entries, such as the unused entry 0, are skipped and add nothing.
    int64_t n = 0;
    for (const QString &f : files)
        if (!f.isEmpty())
            n += QFileInfo(f).size();
    return n;
}

QList<QByteArray> readAll(const QStringList &files)
{
    QList<QByteArray> contents;
    for (const QString &f : files) {
        // Empty names are skipped, and files that fail to open are left out without notice, so the
        // result can hold fewer entries than the list.
        if (f.isEmpty())
            continue;
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            contents << file.readAll();
    }
    return contents;
}

// The bundled files listed `times` times over.
QStringList repeatedFiles(int times)
{
    const QStringList once = sampleFiles();
    // Only one empty entry 0 is kept. Each repetition appends the list without its first entry, so
    // N files listed 10 times give 1 + 10N entries.
    QStringList files{QString()};
    for (int t = 0; t < times; ++t)
        files += once.sliced(1);
    return files;
}

void BM_FileReload(benchmark::State &state)
{
    const QStringList once = sampleFiles();
    const QStringList files = repeatedFiles(int(state.range(0)));
    // One table is reused for every iteration. The completeness check further down passes only if
    // each reload leaves exactly one load's worth of records in it.
    RecordTable table;
    for (auto _ : state) {
        // files.size() - 1 is the number of real files, without entry 0.
        auto results = FileReload(table, files, files.size() - 1);
        benchmark::DoNotOptimize(results.data());
    }
    RecordTable single;
    FileReload(single, once, once.size() - 1);
    // For example, with Arg(10) the table must hold exactly ten times the records of a single load
    // of the set.
    if (table.DataCount() != state.range(0) * single.DataCount())
        state.SkipWithError("the Japan set did not load completely");
    // Repeated files are counted every time they are listed, matching the bytes that each reload
    // reads.
    state.SetBytesProcessed(state.iterations() * totalBytes(files));
    state.counters["files"] = double(files.size() - 1);
    state.counters["records"] = double(table.DataCount());
    state.counters["pool_chars"] = double(table.poolSize());
    // Memory per record, measured on the last reload.
    state.counters["table_bytes/record"] = double(table.memoryBytes()) / double(table.DataCount());
}
// Each Arg arrives as state.range(0), the number of times the set is listed.
BENCHMARK(BM_FileReload)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ReadBytes(benchmark::State &state)
{
    const QStringList files = sampleFiles();
    for (auto _ : state) {
        // Opening and reading happen inside the loop, so the page cache, not the disk, is what a
        // warm run measures.
        QList<QByteArray> contents = readAll(files);
        benchmark::DoNotOptimize(contents.data());
    }
    state.SetBytesProcessed(state.iterations() * totalBytes(files));
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);

// QStringDecoder alone on bytes already in memory.
void BM_DecodeByConverter(benchmark::State &state)
{
    const QList<QByteArray> contents = readAll(sampleFiles());
    const int64_t bytes = totalBytes(sampleFiles());
    for (auto _ : state) {
        for (const QByteArray &c : contents) {
            // A fresh decoder for each file, so no partial sequence at one file's end carries into
            // the next.
            QStringDecoder decoder("windows-31j");
            QString text = decoder(c);
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_DecodeByConverter)->Unit(benchmark::kMillisecond);

// The reader's table-driven decoder on the same bytes (the table built once
// beforehand; its building time is the counter).
void BM_DecodeByTable(benchmark::State &state)
{
    QElapsedTimer build;
    build.start();
    // A short input is decoded once, so the table is built outside the timed loop.
    decodeDataText(QByteArrayView("\x82\xa0", 2));
    const double buildMs = double(build.nsecsElapsed()) / 1e6;
    const QList<QByteArray> contents = readAll(sampleFiles());
    const int64_t bytes = totalBytes(sampleFiles());
    for (auto _ : state) {
        for (const QByteArray &c : contents) {
            QString text = decodeDataText(c);
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["table_build_ms"] = buildMs;
}
BENCHMARK(BM_DecodeByTable)->Unit(benchmark::kMillisecond);

// The Japan set with a 64 GB file of something else listed first (sparse, so
// it costs no disk): the header check must make it cost nothing.
void BM_FileReloadWithHugeStranger(benchmark::State &state)
{
    // The path is fixed, so an interrupted run's file is overwritten by the next run.
    const QString huge = QDir::temp().filePath(QStringLiteral("pellarin-bench-huge.zip"));
    {
        QFile f(huge);
        // A 4-byte header is written, then the file is extended to qint64(64) << 30 =
        // 68,719,476,736 bytes without writing the rest. If any step fails, the benchmark is
        // skipped.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write("PK\x03\x04") != 4
            || !f.resize(qint64(64) << 30)) {
            state.SkipWithError("cannot make the sparse file");
            return;
        }
    }
    QStringList files = sampleFiles();
    // The huge file is inserted at index 1, ahead of every real data file.
    files.insert(1, huge);
    RecordTable table;
    for (auto _ : state) {
        auto results = FileReload(table, files, files.size() - 1);
        benchmark::DoNotOptimize(results.data());
    }
    // The huge file is removed right after the timed loop, before the checks.
    QFile::remove(huge);
    RecordTable without;
    const QStringList plain = sampleFiles();
    FileReload(without, plain, plain.size() - 1);
    // The stranger file must add no records: the count must equal that of the plain set.
    if (table.DataCount() != without.DataCount())
        state.SkipWithError("the Japan set did not load completely");
    state.counters["pool_chars"] = double(table.poolSize());
}
BENCHMARK(BM_FileReloadWithHugeStranger)->Unit(benchmark::kMillisecond);

// One data file whose only record line is 100 million characters long.
void BM_ReadOneLongLine(benchmark::State &state)
{
    const QString file = QDir::temp().filePath(QStringLiteral("pellarin-bench-long.qnr"));
    // Long pairs of bytes are appended, so the file holds 200,000,000 bytes after its leading
    // ones.
    constexpr qsizetype Long = 100'000'000;
    {
        QByteArray bytes("QUENTAR@V2\r\n\\S\r\nLLLLLLLL");
        // The memory is reserved once, so the 100 million appends do not reallocate.
        bytes.reserve(bytes.size() + 2 * Long);
        for (qsizetype i = 0; i < Long; ++i)
            bytes += "\x82\xa0";
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the file");
            return;
        }
    }
    RecordTable table;
    for (auto _ : state) {
        // Each iteration starts from an empty table, which the count check below relies on.
        table.clear();
        benchmark::DoNotOptimize(ReadDataFile(file, table));
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(file).size());
    QFile::remove(file);
    // One record is expected, with its text length tied to Long.
    if (table.DataCount() != 1 || table.DataTexts(1).size() != 1 + Long)
        state.SkipWithError("the long line did not load");
}
// Three iterations are fixed, since each one reads a file of about 200 MB.
BENCHMARK(BM_ReadOneLongLine)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

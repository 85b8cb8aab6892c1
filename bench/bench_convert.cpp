// Converting all of Japan: Japan Post's ken_all.zip and jigyosyo.zip, read,
// inflated, turned into records and encoded as data files (everything the
// command line does but the writing to disk). And a whole --refresh from a
// local folder, alternating two releases so that every one switches:
// reading, converting, comparing with the current release, writing and
// syncing 94 files, the switch and the clean-up.

#include "convert/converter.h"
#include "convert/inputfile.h"
#include "convert/refresh.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>

namespace {

void BM_ConvertJapan(benchmark::State &state)
{
    const QString dir = QStringLiteral(PELLARIN_JAPANPOST);
    qsizetype records = 0, bytes = 0;
    for (auto _ : state) {
        convert::Converter converter;
        for (const char *name : {"/ken_all.zip", "/jigyosyo.zip"})
            for (const convert::InputPart &part : convert::readInput(dir + QLatin1StringView(name)))
                converter.add(part.file, part.bytes, part.source);
        const auto files = converter.files();
        bytes = 0;
        for (const auto &[name, content] : files)
            bytes += content.size();
        records = converter.records();
        benchmark::DoNotOptimize(files.size());
    }
    state.counters["records"] = double(records);
    state.counters["output_bytes"] = double(bytes);
}
BENCHMARK(BM_ConvertJapan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_RefreshJapan(benchmark::State &state)
{
    QTemporaryDir root;
    const QString releases[] = {QStringLiteral(PELLARIN_JAPANPOST), QStringLiteral(PELLARIN_JAPANPOST_OLDER)};
    int next = 0;
    for (auto _ : state) {
        convert::RefreshOptions options;
        options.dataRoot = root.path();
        options.from = releases[next];
        next = 1 - next;
        const convert::RefreshResult result = convert::refresh(options);
        if (!result.switched)
            state.SkipWithError("a refresh did not switch");
        state.counters["records"] = double(result.records);
    }
}
BENCHMARK(BM_RefreshJapan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

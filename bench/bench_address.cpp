// pellarin-find -a: starting (the town table from the bundled data, as the
// settings list it: 47 town files and 47 office files) and matching Japan
// Post's office file's 22,416 addresses, one core.
//
//   BM_AddressStart       reading the files and finding the cities
//   BM_AddressFirstPass   a fresh table: every address, each city's towns
//                         built on its first address
//   BM_AddressMatch       every address again, all cities built: the
//                         steady rate of a long list
// The counters: addresses a second, and the process's peak memory.

#include "convert/inputfile.h"
#include "find/address/matcher.h"
#include "find/address/townfiles.h"

#include "common/samples.h"

#include <QStringDecoder>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QStringList dataFiles()
{
    return samples::dataFiles().mid(1);
}

// The office file's addresses: prefecture, city, town and the rest of each row.
const QStringList &officeAddresses()
{
    static const QStringList addresses = [] {
        const auto parts = convert::readInput(QStringLiteral(PELLARIN_JAPANPOST "/jigyosyo.zip"));
        const QString text = QStringDecoder("windows-31j")(parts.front().bytes);
        QStringList out;
        for (QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
            QStringList f;
            for (QStringView field : line.trimmed().split(u','))
                f += field.toString().remove(u'"');
            if (f.size() >= 7)
                out += f[3] + f[4] + f[5] + f[6];
        }
        return out;
    }();
    return addresses;
}

double peakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

void BM_AddressStart(benchmark::State &state)
{
    const QStringList files = dataFiles();
    for (auto _ : state) {
        address::TownTable table;
        address::addDataFiles(table, files);
        table.finish();
        benchmark::DoNotOptimize(table.cityCount());
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_AddressStart)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_AddressFirstPass(benchmark::State &state)
{
    const QStringList files = dataFiles();
    const QStringList &addresses = officeAddresses();
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<address::TownTable>();
        address::addDataFiles(*table, files);
        table->finish();
        address::Matcher matcher(*table);
        state.ResumeTiming();
        for (const QString &a : addresses)
            benchmark::DoNotOptimize(matcher.match(a));
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * addresses.size());
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_AddressFirstPass)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_AddressMatch(benchmark::State &state)
{
    address::TownTable table;
    address::addDataFiles(table, dataFiles());
    table.finish();
    address::Matcher matcher(table);
    const QStringList &addresses = officeAddresses();
    for (const QString &a : addresses)
        matcher.match(a);
    qsizetype codes = 0;
    for (auto _ : state) {
        codes = 0;
        for (const QString &a : addresses)
            codes += matcher.match(a).size();
        benchmark::DoNotOptimize(codes);
    }
    state.SetItemsProcessed(state.iterations() * addresses.size());
    state.counters["addresses"] = double(addresses.size());
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_AddressMatch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

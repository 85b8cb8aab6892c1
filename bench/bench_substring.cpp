// The program's substring finder (search/substring.h) against glibc's
// memmem, counting every place of a key in the same text:
//   bytes/*  - the bundled data files' code page 932 bytes, one after the
//              other, and the key's code page 932 bytes (pellarin-find's
//              needle); then the same as UTF-8 text and key (the check on a
//              decoded line)
//   utf16/*  - the record table's texts in UTF-16 (the window's engine);
//              memmem looks for the key's bytes and skips a place at an odd
//              byte, which no UTF-16 match can start at
// The finder is kept where it wins; memmem is the floor it must beat.

#include "search/substring.h"

#include "data/datafile.h"

#include "common/samples.h"

#include <QFile>
#include <QStringEncoder>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

struct Texts {
    QByteArray cp932;  // the files' bytes
    QByteArray utf8;   // the record texts, each ended by LF
    QString utf16;     // the record texts, each ended by NUL
};

const Texts &texts()
{
    static const Texts t = [] {
        Texts t;
        const QStringList files = samples::dataFiles();
        for (const QString &f : files.sliced(1)) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly))
                t.cp932 += file.readAll();
        }
        RecordTable table;
        FileReload(table, files, files.size() - 1);
        for (qsizetype i = 1; i <= table.DataCount(); ++i) {
            t.utf16 += table.DataTexts(i);
            t.utf16 += QChar(u'\0');
        }
        t.utf8 = t.utf16.toUtf8().replace('\0', '\n');
        return t;
    }();
    return t;
}

template <typename Unit>
std::size_t countFound(const Unit *text, std::size_t n, const Unit *key, std::size_t m)
{
    std::size_t count = 0;
    for (const Unit *p = text, *end = text + n; (p = findSubstring(p, std::size_t(end - p), key, m)); p += m)
        ++count;
    return count;
}

// With memmem; in UTF-16, a place at an odd byte is no match.
std::size_t countMemmem(const char *text, std::size_t n, const char *key, std::size_t m, std::size_t unit)
{
    std::size_t count = 0;
    const char *end = text + n;
    for (const char *p = text; (p = static_cast<const char *>(memmem(p, std::size_t(end - p), key, m)));) {
        if ((p - text) % unit) {
            ++p;
            continue;
        }
        ++count;
        p += m;
    }
    return count;
}

void bytes(benchmark::State &state, QString key, bool finder, bool utf8)
{
    const QByteArray &text = utf8 ? texts().utf8 : texts().cp932;
    const QByteArray k = utf8 ? key.toUtf8() : QStringEncoder("windows-31j").encode(key);
    std::size_t found = 0;
    for (auto _ : state) {
        found = finder
            ? countFound(text.constData(), std::size_t(text.size()), k.constData(), std::size_t(k.size()))
            : countMemmem(text.constData(), std::size_t(text.size()), k.constData(), std::size_t(k.size()), 1);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
    state.SetBytesProcessed(state.iterations() * text.size());
}

void utf16(benchmark::State &state, QString key, bool finder)
{
    const QString &text = texts().utf16;
    std::size_t found = 0;
    for (auto _ : state) {
        found = finder ? countFound(text.utf16(), std::size_t(text.size()), key.utf16(), std::size_t(key.size()))
                       : countMemmem(reinterpret_cast<const char *>(text.utf16()), std::size_t(text.size()) * 2,
                                     reinterpret_cast<const char *>(key.utf16()), std::size_t(key.size()) * 2, 2);
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

}  // namespace

int main(int argc, char **argv)
{
    for (const QString &key : {QStringLiteral("町"), QStringLiteral("千代田"), QStringLiteral("竜宮城"),
                               QStringLiteral("東京都千代田区"), QStringLiteral("1")}) {
        const std::string k = key.toStdString();
        for (const bool finder : {true, false}) {
            const std::string who = finder ? "finder" : "memmem";
            benchmark::RegisterBenchmark(("bytes/cp932/" + k + "/" + who).c_str(), bytes, key, finder, false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("bytes/utf8/" + k + "/" + who).c_str(), bytes, key, finder, true)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("utf16/" + k + "/" + who).c_str(), utf16, key, finder)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Reading a report metadata file must stay linear in its size: the largest file the page
// reads (1 MiB) is parsed and its throughput printed as a ratio to that of a 64 KiB file of
// the same make-up, measured in the same run. A ratio near 1 is linear; a reader that
// rescans or copies its text per pair falls far below it.

#include "ApplicationLibrary/foundation/MetadataFormView.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace kelvra;

constexpr qsizetype smallSize = 64 * 1024;
constexpr qsizetype largeSize = MetadataFormView::maximumFileSize;

// Pairs like a crash report's: short keys, values with escapes, paths and some text outside
// ASCII, cut at `size` bytes (the reader takes a file that breaks off).
QByteArray metadata(qsizetype size)
{
    QByteArray text = "{\n";
    for (int i = 0; text.size() < size; ++i) {
        text += "  \"key_" + QByteArray::number(i) + "\" : \"value " + QByteArray::number(QRandomGenerator::global()->generate(), 16)
            + " \\\"quoted\\\" /home/user/.local/share/kelvra/report-" + QByteArray::number(i) + ".json Tōkyō 東京\",\n";
    }
    text.truncate(size);
    return text;
}

void parse(benchmark::State& state, const QByteArray& text)
{
    qsizetype pairs = 0;
    for (auto _ : state) {
        const auto entries = MetadataFormView::parseMetadataEntries(text);
        pairs = entries ? entries->size() : 0;
        benchmark::DoNotOptimize(pairs);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["pairs"] = double(pairs);
}

void parseSmall(benchmark::State& state)
{
    static const QByteArray text = metadata(smallSize);
    parse(state, text);
}
BENCHMARK(parseSmall)->Name("parse_64KiB")->Unit(benchmark::kMillisecond);

void parseLarge(benchmark::State& state)
{
    static const QByteArray text = metadata(largeSize);
    parse(state, text);
}
BENCHMARK(parseLarge)->Name("parse_1MiB")->Unit(benchmark::kMillisecond);

const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double large = bench::counterOf(runs, "parse_1MiB", "bytes_per_second");
    const double small = bench::counterOf(runs, "parse_64KiB", "bytes_per_second");
    if (large > 0 && small > 0) {
        std::printf("1 MiB throughput %.1f MB/s, baseline 64 KiB %.1f MB/s, ratio %.3f (1 = linear)\n", large / 1e6, small / 1e6,
                    large / small);
    }
    return true;
});

} // namespace

// Reading a report metadata file must stay linear in its size: the largest file the page
// reads (1 MiB) is parsed and its throughput printed as a ratio to that of a 64 KiB file of
// the same make-up, measured in the same run. A ratio near 1 is linear; a reader that
// rescans or copies its text per pair falls far below it.

#include "ApplicationLibrary/foundation/MetadataFormView.h"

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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (rate != run.counters.end()) {
                rates[run.benchmark_name()] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto large = reporter.rates.find("parse_1MiB");
    const auto small = reporter.rates.find("parse_64KiB");
    if (large != reporter.rates.end() && small != reporter.rates.end() && small->second > 0) {
        std::printf("1 MiB throughput %.1f MB/s, baseline 64 KiB %.1f MB/s, ratio %.3f (1 = linear)\n", large->second / 1e6,
                    small->second / 1e6, large->second / small->second);
    }
    benchmark::Shutdown();
    return 0;
}

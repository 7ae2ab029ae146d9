// Drawing the traffic line chart: 3,000 values against 30 values in the same run. One pass
// over the values each, so the ratio should stay near linear (about 100), never worse.

#include "ApplicationLibrary/engine/TrafficLineChart.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>

namespace {

using namespace kelvra;

QList<double> series(int count)
{
    QList<double> values;
    for (int i = 0; i < count; ++i) {
        values.append(QRandomGenerator::global()->bounded(1'000'000.0));
    }
    return values;
}

void draw(benchmark::State& state)
{
    TrafficLineChart chart(series(int(state.range(0))), Qt::black, Qt::gray, 60);
    chart.resize(600, 60);
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(draw)->Name("chart_draw")->Arg(30)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Prints the time of 3,000 values as a ratio to the time of 30.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const double perIteration = run.GetAdjustedRealTime();
            if (run.benchmark_name().find("/30") != std::string::npos && run.benchmark_name().find("/3000") == std::string::npos) {
                m_small = perIteration;
            } else if (run.benchmark_name().find("/3000") != std::string::npos) {
                m_large = perIteration;
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_small > 0 && m_large > 0) {
            std::printf("ratio 3000/30 values: %.1f (100 would be linear in the values)\n", m_large / m_small);
        }
    }

private:
    double m_small = 0;
    double m_large = 0;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

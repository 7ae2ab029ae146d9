// Drawing the traffic line chart: 3,000 values against 30 values in the same run. One pass
// over the values each, so the ratio should stay near linear (about 100), never worse.

#include "ApplicationLibrary/engine/TrafficLineChart.h"

#include "bench/harness/BenchHarness.h"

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

// The time of 3,000 values as a ratio to the time of 30.
const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double small = bench::timeOf(runs, "chart_draw/30");
    const double large = bench::timeOf(runs, "chart_draw/3000");
    if (small > 0 && large > 0) {
        std::printf("ratio 3000/30 values: %.1f (100 would be linear in the values)\n", large / small);
    }
    return true;
});

} // namespace

// Cost of one change the region manager publishes (as a latency pass does once per result)
// to a picker showing 200 regions, printed as a ratio to building that picker once, both
// measured in the same run.
//
//   build_picker:       the picker made for 200 regions and drawn once into an image
//   published_change:   one republished region list taken in by the picker (tiles fed in
//                       place) and the picker drawn again
//   goal:               one published change below 10 % of a build

#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionView.h"
#include "Library/core/Variant.h"
#include "Library/storage/SecretStore.h"
#include "bench/regions/RegionBenchStores.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

const QSize kSheet(560, 680);

using Regions = bench::RegionBenchStores;

std::unique_ptr<Regions>& regionsInstance()
{
    static std::unique_ptr<Regions> instance;
    return instance;
}

Regions& regions()
{
    if (!regionsInstance()) {
        regionsInstance() = std::make_unique<Regions>();
    }
    return *regionsInstance();
}

std::unique_ptr<KelvraRegionView> picker(QImage& frame)
{
    auto view = std::make_unique<KelvraRegionView>(KelvraStringCatalog::strings(KelvraLanguage::en), *regions().manager, nullptr,
        std::function<void()> {});
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(kSheet);
    view->show();
    view->render(&frame);
    return view;
}

void buildPicker(benchmark::State& state)
{
    QImage frame(kSheet, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto view = picker(frame);
        benchmark::DoNotOptimize(view.get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(buildPicker)->Name("build_picker")->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void publishedChange(benchmark::State& state)
{
    QImage frame(kSheet, QImage::Format_ARGB32_Premultiplied);
    auto view = picker(frame);
    KelvraRegionManager& manager = *regions().manager;
    for (auto _ : state) {
        Q_EMIT manager.regionsChanged();
        view->render(&frame);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["tiles"] = double(view->tiles().size());
}
BENCHMARK(publishedChange)->Name("published_change")->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

const int program = bench::describeProgram(bench::BenchProgram {
    .beforeRuns =
        [] {
            SecretStore::useInMemoryBackend();
            Variant::useSystemExtension = true;
            std::printf("regions: %lld in a %dx%d picker\n", qlonglong(regions().manager->regions().size()), kSheet.width(), kSheet.height());
        },
    .afterRuns = [] { regionsInstance().reset(); },
});

const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double build = bench::costMs(runs, "build_picker");
    const double change = bench::costMs(runs, "published_change");
    if (build > 0 && change > 0) {
        std::printf("published change %8.3f ms   build %8.3f ms   ratio %.2f %%   (goal: below 10 %%)\n", change, build, 100.0 * change / build);
    }
    return true;
});

} // namespace

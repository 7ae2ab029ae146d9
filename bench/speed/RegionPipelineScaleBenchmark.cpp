// region_pipeline_scale: a signed-out user's region load with the home showing its regions,
// at 1,000 and 10,000 regions: the public catalog fetched and decoded, the region items made,
// every region measured by an instant probe (each region answers at once, each result
// streamed as the real probe's are) and the best region's engine profile prepared. The home
// and the first load are made before the runs (the home's own start is not the pipeline's);
// each run is one more load, three per size, and the cost per region is the median run's
// time over the regions. Goals: the cost per region at 10,000 at most twice that at 1,000
// (the pipeline grows linearly), and no stall of the main thread (MainThreadStalls) longer
// than 50 ms at 10,000: whatever grows with the list runs off the main thread or in pieces.

#include "bench/regions/RegionBenchStores.h"
#include "bench/speed/MainThreadStalls.h"
#include "bench/speed/ProgramRun.h"
#include "bench/harness/BenchHarness.h"

#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <map>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr int kSmall = 1000;
constexpr int kLarge = 10000;
constexpr double kStallGoalMs = 50;
constexpr double kGrowthGoal = 2;

struct Figures {
    std::vector<double> perRegionMs;
    double longestStallMs = 0;
};
std::map<int, Figures> gFigures;

// The stores and the home over them, with the first load done.
struct Pipeline : bench::RegionBenchStores {
    KelvraDataPlaneMonitor dataPlane { KelvraDataPlaneMonitor::Environment { client, routing } };
    std::unique_ptr<KelvraHomeView> home;

    explicit Pipeline(int regions) : RegionBenchStores(regions, Start::byCaller)
    {
        startManager();
        home = std::make_unique<KelvraHomeView>(KelvraHomeEnvironment { .account = account, .regions = *manager, .routing = routing,
            .dataPlane = dataPlane, .tunnel = tunnel, .diagnostics = diagnostics });
        home->resize(920, 760);
        home->show();
        loaded = bench::spinUntil([&] { return isLoaded() && home->model().showsMainColumn(); }, 300s);
        // The home's own work at rest (KelvraHomeView) is over by then; its refreshes are not
        // the load measured.
        bench::spinUntil([] { return false; }, 3s);
        home->model().disappear();
    }
    ~Pipeline() { home.reset(); }
};

void regionPipeline(benchmark::State& state)
{
    const int regions = int(state.range(0));
    Figures& figures = gFigures[regions];
    Pipeline pipeline(regions);
    if (!pipeline.loaded) {
        state.SkipWithError("the regions did not load");
        return;
    }
    KelvraRegionManager& manager = *pipeline.manager;
    for (auto _ : state) {
        bench::MainThreadStalls stalls;
        bool began = false;
        const QMetaObject::Connection loading
            = QObject::connect(&manager, &KelvraRegionManager::isLoadingChanged, [&] { began = began || manager.isLoading(); });
        QElapsedTimer clock;
        double loadedMs = -1;
        const bool loaded = stalls.measure(
            [&] {
                clock.start();
                manager.refresh();
            },
            [&] {
                if (!began || !pipeline.isLoaded()) {
                    return false;
                }
                if (loadedMs < 0) {
                    loadedMs = double(clock.nsecsElapsed()) / 1e6;
                }
                return true;
            },
            300s);
        QObject::disconnect(loading);
        if (!loaded) {
            state.SkipWithError("the regions did not load again");
            return;
        }
        state.SetIterationTime(loadedMs / 1000);
        figures.perRegionMs.push_back(loadedMs / regions);
        figures.longestStallMs = std::max(figures.longestStallMs, stalls.longestMs());
    }
    state.counters["longest_stall_ms"] = figures.longestStallMs;
}
BENCHMARK(regionPipeline)->Name("region_pipeline_scale")->Arg(kSmall)->Arg(kLarge)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

const int goals = bench::addGoals([](const bench::Runs&) {
    const auto perRegion = [](int regions) { return gFigures.count(regions) ? bench::median(gFigures[regions].perRegionMs) : 0.0; };
    const double small = perRegion(kSmall);
    const double large = perRegion(kLarge);
    const double growth = small > 0 ? large / small : 0;
    const double stall = gFigures.count(kLarge) ? gFigures[kLarge].longestStallMs : 0;
    return std::vector<bench::GoalRow> {
        { "region_pipeline_scale per-region cost, 10,000 / 1,000 regions", growth, kGrowthGoal, growth / kGrowthGoal, "<= 2x",
            large > 0 && growth <= kGrowthGoal },
        { "region_pipeline_scale 10,000 regions, longest stall (ms)", stall, kStallGoalMs, stall / kStallGoalMs, "<= 50 ms",
            large > 0 && stall <= kStallGoalMs },
    };
});

} // namespace

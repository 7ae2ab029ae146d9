// picker_open: the region picker opened from the home screen (as the status card's region
// button does) with 6 and with 300 regions, until it is drawn and the event loop is free
// again, and opened again after it was closed, as a user reopens it (the home then refreshes
// its regions, and the picker shows that pass); the measure is the longest stall of the main
// thread (MainThreadStalls) in any of the openings, the first one included. Goal: at most 50 ms, a frame budget of three
// frames at 60 Hz, so a click is never left without an answer for longer.

#include "bench/regions/RegionBenchStores.h"
#include "bench/speed/MainThreadStalls.h"
#include "bench/harness/BenchHarness.h"

#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionView.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>

#include <algorithm>
#include <map>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr double kGoalMs = 50;

// The home of a signed-out user with `regions` measured regions, on screen.
struct Home : bench::RegionBenchStores {
    KelvraDataPlaneMonitor dataPlane { KelvraDataPlaneMonitor::Environment { client, routing } };
    std::unique_ptr<KelvraHomeView> view;

    explicit Home(int regions) : RegionBenchStores(regions)
    {
        view = std::make_unique<KelvraHomeView>(KelvraHomeEnvironment { .account = account, .regions = *manager, .routing = routing,
            .dataPlane = dataPlane, .tunnel = tunnel, .diagnostics = diagnostics });
        view->resize(920, 760);
        view->show();
        bench::spinUntil([&] { return view->model().showsMainColumn(); }, 10s);
        // A user looks at the home a moment before the first click: what it prepares at rest
        // (KelvraHomeView) is done by then. The home's refreshes go on as they do for the user:
        // a picker closed again lets the home refresh its regions at once, so the next opening
        // shows that latency pass running, with its spinner and the results streaming in.
        bench::spinUntil([] { return false; }, 3s);
    }
    ~Home() { view.reset(); }

    QDialog* sheet() const { return view->findChild<QDialog*>(QStringLiteral("kelvra.sheet.region")); }
};

std::map<int, double> gLongestMs;

bool pickerShown(const Home& home)
{
    QDialog* sheet = home.sheet();
    auto* picker = sheet ? sheet->findChild<KelvraRegionView*>() : nullptr;
    // Tiles show (the list holds them only for the rows in view); whatever follows in the
    // next 300 ms is measured too.
    return picker && picker->isVisible() && !picker->tiles().isEmpty();
}

void pickerOpen(benchmark::State& state)
{
    const int regions = int(state.range(0));
    Home home(regions);
    if (!home.loaded || home.manager->regions().size() != regions) {
        state.SkipWithError("the regions did not load");
        return;
    }
    bench::MainThreadStalls stalls;
    double longest = 0;
    for (auto _ : state) {
        KelvraHomeViewModel& model = home.view->model();
        const bool shown = stalls.measure([&] { model.navigation().setPresented(KelvraHomeSheet::region, true); },
            [&] { return pickerShown(home); }, 20s);
        if (!shown) {
            state.SkipWithError("the picker did not show");
            return;
        }
        longest = std::max(longest, stalls.longestMs());
        state.SetIterationTime(stalls.longestMs() / 1000);
        model.navigation().setPresented(KelvraHomeSheet::region, false);
        // A closed sheet is deleted later, by an event only the event loop's own turns deliver.
        bench::spinUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !home.sheet();
        }, 10s);
    }
    gLongestMs[regions] = longest;
}
BENCHMARK(pickerOpen)->Name("picker_open")->Arg(6)->Arg(300)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

const int goals = bench::addGoals([](const bench::Runs&) {
    std::vector<bench::GoalRow> rows;
    for (const int regions : { 6, 300 }) {
        const double ms = gLongestMs.count(regions) ? gLongestMs[regions] : 0;
        rows.push_back({ "picker_open " + std::to_string(regions) + " regions, longest stall (ms)", ms, kGoalMs, ms / kGoalMs, "<= 50 ms",
            ms > 0 && ms <= kGoalMs });
    }
    return rows;
});

} // namespace

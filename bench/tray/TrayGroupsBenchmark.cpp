// Cost of one groups frame of the engine taken in by the tray menu, 30 selectable groups of 40
// outbounds each, printed as a ratio to a full rebuild of the same menu measured in the same
// run.
//
//   in_place_update:  the same tags in the same order with other delays and selections: the
//                     existing actions get new checks, titles and delay marks
//   full_rebuild:     a frame whose outbounds were renamed: the groups submenu made anew, the
//                     old submenus deleted

#include "Library/tunnel/ExtensionEnvironments.h"
#include "MacLibrary/StatusBarController.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

using namespace kelvra;

constexpr int kGroups = 30;
constexpr int kOutbounds = 40;

// `variant` moves the delays (through every mark, and untested ones) and the selections;
// `renamed` gives every outbound another tag.
QList<ZovavuOutboundGroup> frame(int variant, bool renamed)
{
    QList<ZovavuOutboundGroup> groups;
    for (int g = 0; g < kGroups; ++g) {
        ZovavuOutboundGroup group { QStringLiteral("group-%1").arg(g), QStringLiteral("selector"), true, {}, true, {} };
        for (int o = 0; o < kOutbounds; ++o) {
            const qint32 delay = (o * 37 + g * 11 + variant * 500) % 2000;
            group.items.append({ QStringLiteral("%1-%2-%3").arg(renamed ? QStringLiteral("node") : QStringLiteral("server")).arg(g).arg(o),
                QStringLiteral("vless"), delay > 0 ? 1'700'000'000'000 : 0, delay });
        }
        group.selected = group.items.at((g + variant) % kOutbounds).tag;
        groups.append(group);
    }
    return groups;
}

// The tray's menu as the program shows it, without a tray to show it in.
struct Tray {
    ExtensionEnvironments environments;
    std::unique_ptr<StatusBarController> controller;

    Tray()
    {
        StatusBarController::Environment environment;
        environment.useSystemTray = false;
        controller = std::make_unique<StatusBarController>(environments, environment);
        controller->show();
    }

    QAction* firstGroup() const
    {
        for (QAction* item : controller->menu()->actions()) {
            if (item->objectName() == QLatin1String("kelvra.tray.groupsItem")) {
                const QList<QAction*> groups = item->menu()->actions();
                return groups.size() > 3 ? groups.at(3) : nullptr;
            }
        }
        return nullptr;
    }

    void apply(const QList<ZovavuOutboundGroup>& groups)
    {
        controller->applyGroups(groups);
        // A rebuild hands the old submenus to deleteLater; their deletion is part of its cost.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void inPlaceUpdate(benchmark::State& state)
{
    Tray tray;
    const QList<ZovavuOutboundGroup> frames[] = { frame(0, false), frame(1, false) };
    tray.apply(frames[0]);
    QAction* first = tray.firstGroup();
    int next = 1;
    for (auto _ : state) {
        tray.apply(frames[next]);
        next ^= 1;
    }
    if (!first || tray.firstGroup() != first) {
        state.SkipWithError("the frames rebuilt the menu instead of updating it in place");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(inPlaceUpdate)->Name("in_place_update")->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void fullRebuild(benchmark::State& state)
{
    Tray tray;
    const QList<ZovavuOutboundGroup> frames[] = { frame(0, false), frame(1, true) };
    tray.apply(frames[0]);
    int next = 1;
    for (auto _ : state) {
        tray.apply(frames[next]);
        next ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(fullRebuild)->Name("full_rebuild")->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

const int program = bench::describeProgram(bench::BenchProgram {
    .beforeRuns = [] { std::printf("groups: %d selectable of %d outbounds\n", kGroups, kOutbounds); },
});

const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double update = bench::costMs(runs, "in_place_update");
    const double rebuild = bench::costMs(runs, "full_rebuild");
    if (update > 0 && rebuild > 0) {
        std::printf("in-place update %8.3f ms   full rebuild %8.3f ms   ratio %.1f %% (update / rebuild)\n", update, rebuild, 100.0 * update / rebuild);
    }
    return true;
});

} // namespace

// Cost of the home screen's one-second tick followed by one full repaint of the window at
// 1280 × 800 with 200 regions loaded, printed as a share of the tick interval, which is
// measured in the same run by letting a timer of that interval fire twice.
//
//   tick_and_repaint: the tick (tunnel host's engine state read, data-plane monitor fed)
//                     and the whole home drawn into an image
//   goal:             below 2 % of the interval

#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "Library/core/Variant.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/SecretStore.h"
#include "bench/regions/RegionBenchStores.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

const QSize kWindow(1280, 800);

// The home of a signed-out user with 200 measured regions and a connected tunnel.
struct Home : bench::RegionBenchStores {
    std::unique_ptr<KelvraDataPlaneMonitor> dataPlane;
    std::unique_ptr<KelvraHomeView> view;

    Home()
    {
        dataPlane = std::make_unique<KelvraDataPlaneMonitor>(KelvraDataPlaneMonitor::Environment { client, routing });
        view = std::make_unique<KelvraHomeView>(KelvraHomeEnvironment { .account = account, .regions = *manager, .routing = routing,
            .dataPlane = *dataPlane, .tunnel = tunnel, .diagnostics = diagnostics });
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(kWindow);
        view->show();
        tunnel.setHasProfileNow(true);
        tunnel.setConnectedDateNow(QDateTime::currentDateTimeUtc());
        tunnel.setStatusNow(TunnelStatus::connected);
        KelvraTunnelStateStore::shared().setApplied(
            KelvraAppliedTunnel { manager->selectedRegion()->server.id, manager->selectedRegion()->countryName, QStringLiteral("de"), QStringLiteral("coreReady") });
        bench::spinUntil([&] { return view->model().showsMainColumn(); }, 10s);
        // Only the tick and the repaint measured: no refresh loop running beside them.
        view->model().disappear();
        QCoreApplication::processEvents();
    }
};

std::unique_ptr<Home>& homeInstance()
{
    static std::unique_ptr<Home> instance;
    return instance;
}

Home& home()
{
    if (!homeInstance()) {
        homeInstance() = std::make_unique<Home>();
    }
    return *homeInstance();
}

void tickAndRepaint(benchmark::State& state)
{
    Home& h = home();
    KelvraHomeViewModel& model = h.view->model();
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.onTimerTick(QDateTime::currentDateTime());
        h.view->render(&frame);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["regions"] = double(h.manager->regions().size());
}
BENCHMARK(tickAndRepaint)->Name("tick_and_repaint")->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// The tick interval as the platform delivers it: two timeouts of a timer of that interval.
double measuredTickMilliseconds()
{
    const auto interval = home().view->model().limits().tick;
    QTimer timer;
    timer.setInterval(int(interval.count()));
    QEventLoop loop;
    QElapsedTimer clock;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 1) {
            clock.start();
        } else {
            loop.quit();
        }
    });
    timer.start();
    loop.exec();
    return double(clock.nsecsElapsed()) / 1e6;
}

const int program = bench::describeProgram(bench::BenchProgram {
    .beforeRuns =
        [] {
            SecretStore::useInMemoryBackend();
            Variant::useSystemExtension = true;
            std::printf("home: %lld regions at %dx%d\n", qlonglong(home().manager->regions().size()), kWindow.width(), kWindow.height());
        },
    // The home and its stores go before the application does.
    .afterRuns = [] { homeInstance().reset(); },
});

const int summary = bench::addSummary([](const bench::Runs& runs) {
    if (const double costMs = bench::costMs(runs, "tick_and_repaint"); costMs > 0) {
        const double intervalMs = measuredTickMilliseconds();
        std::printf("tick and repaint          %8.3f ms   tick interval %8.1f ms   share %.3f %%   (goal: below 2 %%)\n", costMs,
            intervalMs, 100.0 * costMs / intervalMs);
    }
    return true;
});

} // namespace

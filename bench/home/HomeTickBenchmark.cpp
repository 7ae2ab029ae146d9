// Cost of the home screen's one-second tick followed by one full repaint of the window at
// 1280 × 800 with 200 regions loaded, printed as a share of the tick interval, which is
// measured in the same run by letting a timer of that interval fire twice.
//
//   tick_and_repaint: the tick (tunnel host's engine state read, data-plane monitor fed)
//                     and the whole home drawn into an image
//   goal:             below 2 % of the interval

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/probing/ChildState.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/Variant.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/SecretStore.h"
#include "tests/fixtures/FixtureServer.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr int kRegions = 200;
const QSize kWindow(1280, 800);

QByteArray servers()
{
    static const char* const countries[][2] = { { "de", "Germany" }, { "fi", "Finland" }, { "nl", "Netherlands" }, { "jp", "Japan" },
        { "se", "Sweden" }, { "fr", "France" }, { "us", "United States" }, { "sg", "Singapore" } };
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < kRegions; ++i) {
        const auto& country = countries[i % 8];
        const std::string id = std::string(country[0]) + "-" + std::to_string(i);
        items.push_back({ { "id", id }, { "country", country[1] }, { "country_code", country[0] },
            { "vless_uri", "vless://0b7c1f3e-93c4-4d57-8f0b-6c8d9a1e2f30@" + id + ".example.net:443?security=reality&sni=www.example.com"
                    "&pbk=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA&fp=chrome#" + id } });
    }
    return QByteArray::fromStdString(nlohmann::json { { "servers", items } }.dump());
}

// Every region answers at once with a latency of its own.
QCoro::Task<KelvraRegionEnvironment::Results> measure(QList<KelvraServerProfile> profiles, QString batchID, QString generation,
    KelvraRegionEnvironment::ResultCallback onResult, CancellationToken)
{
    KelvraRegionEnvironment::Results results;
    qint64 milliseconds = 40;
    for (const KelvraServerProfile& profile : profiles) {
        const KelvraProfileLatency result
            = KelvraEncryptedProfileProbe::probeResult(profile.id, QStringLiteral("authenticated_https"), milliseconds += 7, batchID, generation);
        results.insert(profile.id, result);
        onResult(result);
    }
    co_return results;
}

bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// The home of a signed-out user with 200 measured regions and a connected tunnel.
struct Home {
    test::FixtureServer server;
    KelvraApiClient client { KelvraApiClient::Settings { .apiBase = server.baseUrl() } };
    test::ScriptedTunnelControl tunnel;
    KelvraDiagnosticsState diagnostics;
    KelvraAccountStore account { { client, tunnel, [] { return KelvraProfileImporter::removeProfile(); } } };
    KelvraRoutingStore routing;
    KelvraAppFilterStore appFilter { KelvraAppFilterStore::defaultFile() };
    std::unique_ptr<KelvraRegionManager> regions;
    std::unique_ptr<KelvraDataPlaneMonitor> dataPlane;
    std::unique_ptr<KelvraHomeView> view;

    Home()
    {
        server.on("GET", QStringLiteral("/api/v2/servers"), test::FixtureResponse::json(200, servers()));
        regions = std::make_unique<KelvraRegionManager>(KelvraRegionEnvironment {
            .account = account, .routing = routing, .appFilter = appFilter, .client = client, .tunnel = tunnel,
            .diagnostics = diagnostics, .measureProfiles = measure });
        dataPlane = std::make_unique<KelvraDataPlaneMonitor>(KelvraDataPlaneMonitor::Environment { client, routing });
        if (!spinUntil([&] { return regions->regions().size() == kRegions && regions->profileReady() && !regions->isMeasuring(); }, 30s)) {
            std::fprintf(stderr, "the regions did not load\n");
        }
        view = std::make_unique<KelvraHomeView>(KelvraHomeEnvironment { .account = account, .regions = *regions, .routing = routing,
            .dataPlane = *dataPlane, .tunnel = tunnel, .diagnostics = diagnostics });
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(kWindow);
        view->show();
        tunnel.setHasProfileNow(true);
        tunnel.setConnectedDateNow(QDateTime::currentDateTimeUtc());
        tunnel.setStatusNow(TunnelStatus::connected);
        KelvraTunnelStateStore::shared().setApplied(
            KelvraAppliedTunnel { regions->selectedRegion()->id, regions->selectedRegion()->countryName, QStringLiteral("de"), QStringLiteral("coreReady") });
        spinUntil([&] { return view->model().showsMainColumn(); }, 10s);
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
    state.counters["regions"] = double(h.regions->regions().size());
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

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir directory;
    qputenv("KELVRA_HOME", directory.path().toUtf8());
    QApplication application(argc, argv);
    SecretStore::useInMemoryBackend();
    Variant::useSystemExtension = true;
    benchmark::Initialize(&argc, argv);
    std::printf("home: %lld regions at %dx%d\n", qlonglong(home().regions->regions().size()), kWindow.width(), kWindow.height());
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto rate = std::find_if(reporter.rates.begin(), reporter.rates.end(),
        [](const auto& entry) { return entry.first.rfind("tick_and_repaint", 0) == 0; });
    if (rate != reporter.rates.end() && rate->second > 0) {
        const double costMs = 1000.0 / rate->second;
        const double intervalMs = measuredTickMilliseconds();
        std::printf("tick and repaint          %8.3f ms   tick interval %8.1f ms   share %.3f %%   (goal: below 2 %%)\n", costMs,
            intervalMs, 100.0 * costMs / intervalMs);
    }
    benchmark::Shutdown();
    // The home and its stores go before the application does.
    homeInstance().reset();
    return 0;
}

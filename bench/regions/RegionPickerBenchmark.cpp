// Cost of one change the region manager publishes (as a latency pass does once per result)
// to a picker showing 200 regions, printed as a ratio to building that picker once, both
// measured in the same run.
//
//   build_picker:       the picker made for 200 regions and drawn once into an image
//   published_change:   one republished region list taken in by the picker (tiles fed in
//                       place) and the picker drawn again
//   goal:               one published change below 10 % of a build

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/probing/ChildState.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/regions/KelvraRegionView.h"
#include "Library/core/Variant.h"
#include "Library/storage/SecretStore.h"
#include "tests/fixtures/FixtureServer.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr int kRegions = 200;
const QSize kSheet(560, 680);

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

// A signed-out user's region manager with 200 measured regions.
struct Regions {
    test::FixtureServer server;
    KelvraApiClient client { KelvraApiClient::Settings { .apiBase = server.baseUrl() } };
    test::ScriptedTunnelControl tunnel;
    KelvraDiagnosticsState diagnostics;
    KelvraAccountStore account { { client, tunnel, [] { return KelvraProfileImporter::removeProfile(); } } };
    KelvraRoutingStore routing;
    KelvraAppFilterStore appFilter { KelvraAppFilterStore::defaultFile() };
    std::unique_ptr<KelvraRegionManager> manager;

    Regions()
    {
        server.on("GET", QStringLiteral("/api/v2/servers"), test::FixtureResponse::json(200, servers()));
        manager = std::make_unique<KelvraRegionManager>(KelvraRegionEnvironment {
            .account = account, .routing = routing, .appFilter = appFilter, .client = client, .tunnel = tunnel,
            .diagnostics = diagnostics, .measureProfiles = measure });
        if (!spinUntil([&] { return manager->regions().size() == kRegions && manager->profileReady() && !manager->isMeasuring(); }, 30s)) {
            std::fprintf(stderr, "the regions did not load\n");
        }
    }
};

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
    double costMs(const std::string& prefix) const
    {
        for (const auto& [name, rate] : rates) {
            if (name.rfind(prefix, 0) == 0 && rate > 0) {
                return 1000.0 / rate;
            }
        }
        return 0;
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
    std::printf("regions: %lld in a %dx%d picker\n", qlonglong(regions().manager->regions().size()), kSheet.width(), kSheet.height());
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double build = reporter.costMs("build_picker");
    const double change = reporter.costMs("published_change");
    if (build > 0 && change > 0) {
        std::printf("published change %8.3f ms   build %8.3f ms   ratio %.2f %%   (goal: below 10 %%)\n", change, build, 100.0 * change / build);
    }
    benchmark::Shutdown();
    regionsInstance().reset();
    return 0;
}

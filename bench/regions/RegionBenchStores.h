#pragma once
// What the region and home benchmarks stand on: a signed-out user's stores over the tests'
// loopback fixture service, whose catalog lists 200 regions (or as many as asked for) that
// all answer the latency probe at once.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/probing/ChildState.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/InMemorySecretBackend.h"
#include "Library/storage/SecretStore.h"
#include "standins/FixtureServer.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kelvra::bench {

inline constexpr int kRegions = 200;

inline QByteArray servers(int count)
{
    static const char* const countries[][2] = { { "de", "Germany" }, { "fi", "Finland" }, { "nl", "Netherlands" }, { "jp", "Japan" },
        { "se", "Sweden" }, { "fr", "France" }, { "us", "United States" }, { "sg", "Singapore" } };
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        const auto& country = countries[i % 8];
        const std::string id = std::string(country[0]) + "-" + std::to_string(i);
        items.push_back({ { "id", id }, { "country", country[1] }, { "country_code", country[0] },
            { "vless_uri", "vless://0b7c1f3e-93c4-4d57-8f0b-6c8d9a1e2f30@" + id + ".example.net:443?security=reality&sni=www.example.com"
                    "&pbk=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA&fp=chrome#" + id } });
    }
    return QByteArray::fromStdString(nlohmann::json { { "servers", items } }.dump());
}

// Every region answers at once with a latency of its own, told from a thread of the probe's
// own as the real probe tells its results.
inline QCoro::Task<KelvraRegionEnvironment::Results> measure(QList<KelvraServerProfile> profiles, QString batchID, QString generation,
    KelvraRegionEnvironment::ResultCallback onResult, CancellationToken)
{
    co_return co_await BlockingIO::run([profiles, batchID, generation, onResult] {
        KelvraRegionEnvironment::Results results;
        qint64 milliseconds = 40;
        for (const KelvraServerProfile& profile : profiles) {
            const KelvraProfileLatency result = KelvraEncryptedProfileProbe::probeResult(
                profile.id, QStringLiteral("authenticated_https"), milliseconds += 7, batchID, generation);
            results.insert(profile.id, result);
            onResult(result);
        }
        return results;
    });
}

inline bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
}

// A signed-out user's region manager with `regions` measured regions.
struct RegionBenchStores {
    // A keychain of its own: the run's keyring is the session's, where a start-up benchmark
    // signs its returning user in, and this user would then ask the fixture for an account
    // it does not know.
    SecretStore secrets { std::make_unique<InMemorySecretBackend>(false) };
    SharedInstance<SecretStore>::Scope installedSecrets { secrets };
    test::FixtureServer server;
    KelvraApiClient client { KelvraApiClient::Settings { .apiBase = server.baseUrl() } };
    test::ScriptedTunnelControl tunnel;
    KelvraDiagnosticsState diagnostics;
    KelvraAccountStore account { { client, tunnel, [] { return KelvraProfileImporter::removeProfile(); } } };
    KelvraRoutingStore routing;
    KelvraAppFilterStore appFilter { KelvraAppFilterStore::defaultFile() };
    std::unique_ptr<KelvraRegionManager> manager;
    // Every region listed and measured and the engine profile written; a benchmark measures
    // nothing without it (work still under way would be counted with what it measures).
    bool loaded = false;

    enum class Start {
        // The manager is made and its regions loaded before the constructor returns.
        loaded,
        // The caller makes the manager (startManager) and waits for isLoaded itself.
        byCaller,
    };

    explicit RegionBenchStores(int regions = kRegions, Start start = Start::loaded) : m_regions(regions)
    {
        using namespace std::chrono_literals;
        server.on("GET", QStringLiteral("/api/v2/servers"), test::FixtureResponse::json(200, servers(regions)));
        if (start == Start::byCaller) {
            return;
        }
        startManager();
        // Generous: a loaded machine has made the first load take longer than 30 s.
        loaded = spinUntil([&] { return isLoaded(); }, 120s);
        if (!loaded) {
            std::fprintf(stderr, "the regions did not load\n");
        }
    }

    // The region manager, which starts its first load from the event loop.
    void startManager()
    {
        manager = std::make_unique<KelvraRegionManager>(KelvraRegionEnvironment {
            .account = account, .routing = routing, .appFilter = appFilter, .client = client, .tunnel = tunnel,
            .diagnostics = diagnostics, .measureProfiles = measure });
    }

    // Every region listed and measured, the engine profile written and the load over.
    bool isLoaded() const
    {
        return manager && manager->regions().size() == m_regions && manager->profileReady() && !manager->isMeasuring()
            && !manager->isLoading() && !manager->isPreparingProfile();
    }

private:
    int m_regions = 0;
};

} // namespace kelvra::bench

// The region manager's latency pass measured through the real probe: the public catalog
// comes from the fixture server, the servers listen inside the test's own namespace.

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "ApplicationLibrary/regions/KelvraRegionEnvironment.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/Variant.h"
#include "Library/storage/SecretStore.h"
#include "tests/fixtures/FixtureServer.h"
#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

std::optional<KelvraRegionItem> region(const KelvraRegionManager& manager, const char* id)
{
    for (const KelvraRegionItem& item : manager.regions()) {
        if (item.server.id == QLatin1String(id)) {
            return item;
        }
    }
    return std::nullopt;
}

} // namespace

TEST(RegionLatencyPass, RegionsAreMeasuredThroughTheProbe)
{
    if (const QString why = test::enterTestNetwork(); !why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    Variant::useSystemExtension = true;
    KelvraEncryptedProfileProbe::setOwnExecutable(test::appExecutable());
    test::useTestNetworkInterface();
    qputenv("KELVRA_PROBE_PASS_WAIT_MS", "700");
    SecretStore::useInMemoryBackend();

    test::Listener live(test::testNetworkAddress);
    const QString liveLink = test::vlessLink(test::testNetworkAddress, live.port());
    const QString deadLink = test::vlessLink(test::testNetworkAddress, test::closedPort(test::testNetworkAddress));
    test::FixtureServer api;
    qputenv("KELVRA_API_BASE", api.baseUrl().toString().toUtf8());
    api.on("GET", QStringLiteral("/api/v2/servers"),
        test::FixtureResponse::json(200, QStringLiteral(R"({"servers":[
            {"id":"de-1","country":"Germany","country_code":"DE","vless_uri":"%1"},
            {"id":"us-1","country":"United States","country_code":"US","vless_uri":"%2"}]})")
                                             .arg(liveLink, deadLink)
                                             .toUtf8()));

    // Nothing installed: the tunnel is idle.
    test::ScriptedTunnelControl tunnel;
    tunnel.setInstalled(false);
    KelvraApiClient client;
    KelvraDiagnosticsState diagnostics;
    KelvraAccountStore account({ client, tunnel, []() -> QCoro::Task<void> { co_return; } });
    KelvraRoutingStore routing;
    KelvraAppFilterStore appFilter(KelvraAppFilterStore::defaultFile());
    KelvraRegionManager manager({ .account = account,
        .routing = routing,
        .appFilter = appFilter,
        .client = client,
        .tunnel = tunnel,
        .diagnostics = diagnostics,
        .launchArguments = [] { return QStringList { QStringLiteral("kelvra") }; } });
    ASSERT_TRUE(test::waitUntil([&] {
        const auto de = region(manager, "de-1");
        const auto us = region(manager, "us-1");
        return de && us && de->quality != KelvraConnectionQuality::checking && us->quality != KelvraConnectionQuality::checking
            && manager.latencyPassCompleted();
    }, std::chrono::seconds(30)));

    const KelvraRegionItem de = *region(manager, "de-1");
    EXPECT_EQ(de.latencyDiagnosticStatus, KelvraProbeStatus::authenticatedHttps);
    EXPECT_EQ(de.quality, KelvraConnectionQuality::excellent);
    EXPECT_TRUE(de.latencyMs);
    const KelvraRegionItem us = *region(manager, "us-1");
    EXPECT_EQ(us.latencyDiagnosticStatus, KelvraProbeStatus::authenticatedProbeFailed);
    EXPECT_EQ(us.quality, KelvraConnectionQuality::unavailable);
    EXPECT_FALSE(us.latencyMs);
}

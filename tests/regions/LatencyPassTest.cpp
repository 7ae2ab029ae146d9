// Latency passes with a scripted probe: streamed and final results, the start-up fallback
// off a saved region whose probe failed, a user pick during a pass, late results, the
// test-mode launch arguments and the time limits of the waits on the probe and the tunnel.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/CancellableSleep.h"
#include "Library/storage/KelvraTunnelStateStore.h"

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;
using Quality = KelvraConnectionQuality;

namespace {

// The ids are the keys by which the tests script the probe. No region is scripted here, so each
// test sets the outcomes it depends on.
const QList<ServerEntry> kPassServers {
    { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), vlessLink(QStringLiteral("de1.example.net")) },
    { QStringLiteral("nl-1"), QStringLiteral("Netherlands"), QStringLiteral("nl"), vlessLink(QStringLiteral("nl1.example.net")) },
    { QStringLiteral("fr-1"), QStringLiteral("France"), QStringLiteral("fr"), vlessLink(QStringLiteral("fr1.example.net")) },
};

// A failure has a status and an error text but no latency. The text is what later shows up as the
// reason in the journal and in the diagnostics.
const FakeProbe::Outcome kFailed { QStringLiteral("authenticated_probe_failed"), std::nullopt, QStringLiteral("handshake refused") };
FakeProbe::Outcome https(qint64 milliseconds) { return { QStringLiteral("authenticated_https"), milliseconds, std::nullopt }; }

void serveRegions(RegionFixture& fixture) { fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPassServers))); }

// Writes the choice straight to storage, as an earlier run would have left it. The tests call it
// before they ask the fixture for the manager, so that the start-up finds it.
void saveSelection(const QString& id, const QString& name)
{
    KelvraRegionItem region;
    region.server.id = id;
    region.countryName = name;
    KelvraRegionStorage::saveSelection(region);
}

// Throws when the id is missing, so a test stops there instead of comparing the defaults of an
// empty region.
const KelvraRegionItem& regionOf(const KelvraRegionManager& manager, const QString& id)
{
    for (const KelvraRegionItem& region : manager.regions()) {
        if (region.server.id == id) {
            return region;
        }
    }
    throw std::runtime_error("no such region");
}

} // namespace

// One pass over the three kinds of outcome: a measured region, a failed one, and one whose status
// says it was not measured, with neither latency nor error.
TEST(LatencyPass, ResultsStreamIntoTheRegionsAndEndTheMeasurement)
{
    RegionFixture fixture;
    serveRegions(fixture);
    fixture.probe.script(QStringLiteral("de-1"), https(120));
    fixture.probe.script(QStringLiteral("nl-1"), kFailed);
    fixture.probe.script(QStringLiteral("fr-1"), { QStringLiteral("probe_unmeasured_service"), std::nullopt, std::nullopt });

    KelvraRegionManager& manager = settledManager(fixture);
    ASSERT_EQ(fixture.probe.calls().size(), 1);
    const FakeProbe::Call& call = fixture.probe.calls().first();
    // The generation text joins the number of the region operation and the batch id, so a result
    // can be matched against both.
    EXPECT_EQ(call.measurementGeneration, QStringLiteral("profile-%1-%2").arg(manager.operations().generation()).arg(call.batchID));
    // Once the pass is over the state is idle but still names its batch, which tells it apart from
    // a manager that has not measured yet.
    EXPECT_EQ(manager.latencyRefreshState().text(), QStringLiteral("idle:") + call.batchID);
    EXPECT_FALSE(manager.isMeasuring());

    const KelvraRegionItem& germany = regionOf(manager, QStringLiteral("de-1"));
    EXPECT_EQ(germany.quality, Quality::excellent);
    EXPECT_EQ(germany.latencyMs, 120);
    EXPECT_EQ(regionOf(manager, QStringLiteral("nl-1")).quality, Quality::unavailable);
    EXPECT_EQ(regionOf(manager, QStringLiteral("nl-1")).latencyDiagnosticStatus, QStringLiteral("authenticated_probe_failed"));
    // A failed probe lowers the quality only. The region stays available, so it can still be
    // picked.
    EXPECT_TRUE(regionOf(manager, QStringLiteral("nl-1")).available);

    // The journal redacts the batch's UUID; the rest of each line stands as written.
    const QStringList latency = journalEntries(QStringLiteral("latency"));
    // Compares the start and the end of the line and skips the redacted batch between them. The
    // size check also proves that the region was committed once and not twice.
    const auto committed = [&](const QString& profileID, const QString& ending) {
        const QStringList lines = latency.filter(QStringLiteral("[latency] latency_ui_commit profileId=") + profileID + QStringLiteral(" batch="));
        return lines.size() == 1 && lines.first().endsWith(ending);
    };
    EXPECT_TRUE(committed(QStringLiteral("de-1"), QStringLiteral(" model_latency_ms=120 display=numeric")));
    EXPECT_TRUE(committed(QStringLiteral("nl-1"), QStringLiteral(" model_latency_ms=nil display=unavailable")));
    EXPECT_TRUE(latency.contains(QStringLiteral("[latency] latency_failed profileId=nl-1 reason=handshake refused")));
    // Only nl-1 came with an error text, so the diagnostics hold that one; the unmeasured fr-1
    // leaves it alone.
    EXPECT_EQ(fixture.diagnostics.lastLatencyError, QStringLiteral("handshake refused"));

    // The measured region is the best; the unmeasured one never outranks it.
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("de-1"));
}

// The saved de-1 fails while two others answer. At 80 ms against 120 ms, fr-1 wins over nl-1,
// although nl-1 comes first in the list.
TEST(LatencyPass, TheStartupFallbackLeavesASavedRegionWhoseProbeFailed)
{
    RegionFixture fixture;
    serveRegions(fixture);
    saveSelection(QStringLiteral("de-1"), QStringLiteral("Germany"));
    fixture.probe.script(QStringLiteral("de-1"), kFailed);
    fixture.probe.script(QStringLiteral("nl-1"), https(120));
    fixture.probe.script(QStringLiteral("fr-1"), https(80));

    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_EQ(manager.selectedRegion().value_or(KelvraRegionItem()).server.id, QStringLiteral("fr-1"));
    // The fallback is saved as well, so the next start begins with fr-1 and not with the region
    // that failed.
    EXPECT_EQ(KelvraRegionStorage::selectedRegionID(), QStringLiteral("fr-1"));
    // The position in the journal is kept to check the order. It must be tested against 0 first,
    // because a missing line gives -1, and a later position would exceed that too.
    const qsizetype fallback = indexOf(QStringLiteral("[region] region_startup_authenticated_fallback id=fr-1"));
    EXPECT_GE(fallback, 0);
    EXPECT_GT(indexOf(QStringLiteral("[profile] region_selected saved id=fr-1")), fallback);
    // The prepared profile must belong to the new region, or the tunnel would start with the one
    // just left.
    EXPECT_EQ(KelvraTunnelStateStore::shared().prepared().value_or(KelvraPreparedProfile()).regionID, QStringLiteral("fr-1"));
    EXPECT_FALSE(manager.latencyPasses().startupSelectionPending());

    // Later passes never move the selection again.
    fixture.probe.script(QStringLiteral("fr-1"), kFailed);
    // The chosen fr-1 now fails just as de-1 did. If the start-up rule still applied, nl-1 with
    // its 120 ms would take over.
    await(manager.refreshVisibleStatus());
    EXPECT_EQ(manager.selectedRegion().value_or(KelvraRegionItem()).server.id, QStringLiteral("fr-1"));
}

// The saved region failed and another succeeded, but the tunnel is not known to be idle.
void expectNoFallback(bool tunnelStateHangs)
{
    // The short limit matters for the variant with the hanging load, where the wait for the tunnel
    // ends only by running out of time.
    RegionFixture fixture([](KelvraRegionEnvironment& environment) { environment.tunnelQueryLimit = 200ms; });
    // An installed tunnel that runs, or one whose configuration never loads.
    fixture.tunnel.setInstalled(true);
    fixture.tunnel.setStatusNow(TunnelStatus::connected);
    // With the load held, the manager cannot learn the status set above, so the tunnel's state
    // stays unknown to it.
    if (tunnelStateHangs) {
        fixture.tunnel.hold(QStringLiteral("load"));
    }
    serveRegions(fixture);
    saveSelection(QStringLiteral("de-1"), QStringLiteral("Germany"));
    fixture.probe.script(QStringLiteral("de-1"), kFailed);
    fixture.probe.script(QStringLiteral("fr-1"), https(80));

    KelvraRegionManager& manager = settledManager(fixture);
    // The probe results alone would have moved the selection to fr-1 at 80 ms; the state of the
    // tunnel is what prevents it.
    EXPECT_EQ(manager.selectedRegion().value_or(KelvraRegionItem()).server.id, QStringLiteral("de-1"));
    EXPECT_EQ(indexOf(QStringLiteral("[region] region_startup_authenticated_fallback id=fr-1")), -1);
    // Giving up the fallback does not stop the start-up: the saved region is still prepared,
    // despite its failed probe.
    EXPECT_GE(indexOf(QStringLiteral("[profile] region_selected saved id=de-1")), 0);
    EXPECT_TRUE(manager.profileReady());
}

TEST(LatencyPass, NoFallbackWhileATunnelRuns) { expectNoFallback(false); }

// An unknown state is treated like a running tunnel, so the selection stays where it is.
TEST(LatencyPass, NoFallbackWhenTheTunnelCannotBeAskedInTime) { expectNoFallback(true); }

TEST(LatencyPass, AUserPickDuringThePassEndsItWithoutFallbackOrPreparation)
{
    RegionFixture fixture;
    serveRegions(fixture);
    saveSelection(QStringLiteral("de-1"), QStringLiteral("Germany"));
    fixture.probe.script(QStringLiteral("de-1"), kFailed);
    fixture.probe.script(QStringLiteral("fr-1"), https(80));
    // Holding the results back guarantees that the pick below falls inside the pass, whatever the
    // timing.
    fixture.probe.hold();

    KelvraRegionManager& manager = fixture.manager();
    // The start-up runs asynchronously, so the test waits until the probe has been asked and the
    // manager reports the measurement.
    ASSERT_TRUE(waitUntil([&] { return fixture.probe.calls().size() == 1 && manager.isMeasuring(); }));
    const QString batch = fixture.probe.calls().first().batchID;
    EXPECT_EQ(manager.latencyRefreshState().text(), QStringLiteral("measuring:") + batch);

    // The pick completes while the probe is still held. It changes the selection at once but
    // leaves the measurement running until the probe returns.
    await(manager.selectRegion(regionOf(manager, QStringLiteral("nl-1"))));
    EXPECT_EQ(manager.selectedRegion().value_or(KelvraRegionItem()).server.id, QStringLiteral("nl-1"));
    EXPECT_TRUE(manager.isMeasuring());

    fixture.probe.release();
    ASSERT_TRUE(waitUntil([&] { return isSettled(manager); }));
    // Cancelled and not idle, with the same batch: the pass ran to its end, but its results no
    // longer counted.
    EXPECT_EQ(manager.latencyRefreshState().text(), QStringLiteral("cancelled:") + batch);
    EXPECT_EQ(manager.selectedRegion().value_or(KelvraRegionItem()).server.id, QStringLiteral("nl-1"));
    EXPECT_EQ(KelvraRegionStorage::selectedRegionID(), QStringLiteral("nl-1"));
    // The start-up preparation must not follow the pass. The profile found ready below comes from
    // the pick of nl-1.
    EXPECT_EQ(indexOf(QStringLiteral("[profile] profile_prepare_start source=startup")), -1);
    EXPECT_TRUE(journalEntries(QStringLiteral("region")).filter(QStringLiteral("fallback")).isEmpty());
    // The stale pass's results are dropped; what it left checking is marked superseded.
    EXPECT_FALSE(journalEntries(QStringLiteral("latency")).filter(QStringLiteral("latency_result_ignored profileId=fr-1")).isEmpty());
    // This includes fr-1, whose scripted 80 ms would have made it a measured region had the result
    // been accepted.
    for (const KelvraRegionItem& region : manager.regions()) {
        EXPECT_EQ(region.quality, Quality::unavailable);
        EXPECT_EQ(region.latencyDiagnosticStatus, QStringLiteral("measurement_superseded"));
    }
    EXPECT_TRUE(manager.profileReady());
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("nl-1"));
}

TEST(LatencyPass, ALateResultOfAnEarlierPassNeverOverwritesANewerOne)
{
    RegionFixture fixture;
    serveRegions(fixture);
    fixture.probe.script(QStringLiteral("de-1"), https(120));
    KelvraRegionManager& manager = settledManager(fixture);
    ASSERT_EQ(fixture.probe.calls().size(), 1);
    // A copy and not a reference, because its callback is used again after the second pass has
    // added a call of its own.
    const FakeProbe::Call first = fixture.probe.calls().first();

    // After its pass ended, a result of that pass still counts while no newer pass began.
    KelvraProfileLatency late = fixture.probe.resultFor(QStringLiteral("de-1"), first);
    // The script gave 120, so 150 can only come from the late result.
    late.result.latencyMs = 150;
    first.onResult(late);
    ASSERT_TRUE(waitUntil([&] { return regionOf(manager, QStringLiteral("de-1")).latencyMs == 150; }));

    fixture.probe.hold();
    auto second = manager.refreshVisibleStatus();
    // The second call shows that the newer pass has begun. Sent any earlier, the late result could
    // still be accepted like the one before.
    ASSERT_TRUE(waitUntil([&] { return fixture.probe.calls().size() == 2; }));
    late.result.latencyMs = 999;
    first.onResult(late);
    // Waits until the result was handled and refused. Checking the latency straight away could
    // succeed merely because the result had not arrived yet.
    ASSERT_TRUE(waitUntil([&] {
        return !journalEntries(QStringLiteral("latency")).filter(QStringLiteral("latency_result_ignored profileId=de-1")).isEmpty();
    }));
    EXPECT_NE(regionOf(manager, QStringLiteral("de-1")).latencyMs, 999);

    fixture.probe.release();
    await(std::move(second));
    // The newer pass measures de-1 again with the scripted 120 ms, which replaces the 150 ms of
    // the late result.
    EXPECT_EQ(regionOf(manager, QStringLiteral("de-1")).latencyMs, 120);
    EXPECT_EQ(manager.latencyRefreshState().text(), QStringLiteral("idle:") + fixture.probe.calls().last().batchID);
}

TEST(LatencyPass, ARoutingChangeDoesNotSupersedeARunningPass)
{
    RegionFixture fixture;
    serveRegions(fixture);
    fixture.probe.hold();
    KelvraRegionManager& manager = fixture.manager();
    ASSERT_TRUE(waitUntil([&] { return fixture.probe.calls().size() == 1; }));
    // Read while the probe is held. Results are matched against this number, so a routing change
    // that raised it would turn those of the running pass away.
    const qint64 generation = manager.operations().generation();

    await(manager.applyRoutingPolicy(KelvraRoutingPolicy::defaultPolicy()));
    EXPECT_EQ(manager.operations().generation(), generation);

    fixture.probe.release();
    settledManager(fixture);
    // Idle with the batch of the first call: the pass that was running during the change finished
    // normally and was not cancelled.
    EXPECT_EQ(manager.latencyRefreshState().text(), QStringLiteral("idle:") + fixture.probe.calls().first().batchID);
    EXPECT_TRUE(manager.profileReady());
}

TEST(LatencyPass, TestModeArgumentsSkipOnlyTheMeasurement)
{
    RegionFixture fixture([](KelvraRegionEnvironment& environment) {
        // The environment takes the arguments as a function, so the test can supply them without
        // touching the real command line.
        environment.launchArguments = [] { return QStringList { QStringLiteral("kelvra"), QStringLiteral("-KELVRA_REALITY_TLS_POC") }; };
    });
    serveRegions(fixture);

    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_TRUE(fixture.probe.calls().isEmpty());
    EXPECT_TRUE(journalEntries(QStringLiteral("app")).filter(QStringLiteral("latency_check")).isEmpty());
    // This is the state before any pass has begun, so the measurement was skipped and not merely
    // cut short.
    EXPECT_EQ(manager.latencyRefreshState().text(), QStringLiteral("idle:unstarted"));
    for (const KelvraRegionItem& region : manager.regions()) {
        EXPECT_EQ(region.quality, Quality::checking);
    }
    // The start-up preparation still runs.
    EXPECT_TRUE(manager.profileReady());
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("de-1"));
    // With no saved region and no latency to compare, the best one is de-1, the first of the
    // served list.
    EXPECT_GE(indexOf(QStringLiteral("[profile] region_selected best id=de-1")), 0);
}

TEST(LatencyPass, AProbeThatNeverAnswersStillEndsTheMeasurement)
{
    RegionFixture fixture([](KelvraRegionEnvironment& environment) {
        // One limit for the measurement and one for the grace after it, about 400 ms together,
        // keep the test short although the probe gives no answer.
        environment.measurementLimit = 200ms;
        environment.measurementGrace = 200ms;
    });
    serveRegions(fixture);
    fixture.probe.hangForever();

    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_FALSE(manager.isMeasuring());
    ASSERT_EQ(fixture.probe.calls().size(), 1);
    const FakeProbe::Call& call = fixture.probe.calls().first();
    // The probe was told to stop, and the pass ended without waiting for it to obey.
    EXPECT_TRUE(call.cancellation.isCancelled());
    EXPECT_EQ(journalEntries(QStringLiteral("latency")).filter(QStringLiteral("latency_measurement_timeout batch=")).size(), 1);
    // Running out of time ends the pass as idle; the cancelled state is for a pass that was
    // overtaken.
    EXPECT_EQ(manager.latencyRefreshState().text(), QStringLiteral("idle:") + call.batchID);
    // No region got a result: they stay checking, and the start-up preparation goes on.
    EXPECT_EQ(manager.regions().first().quality, Quality::checking);
    EXPECT_TRUE(manager.profileReady());
}

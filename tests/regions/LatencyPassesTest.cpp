// The latency passes on their own: which results reach the regions, the states a pass goes
// through, the bound on a probe that never ends, and a catalog larger than one probe run.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/regions/KelvraLatencyPasses.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;
using Phase = KelvraLatencyRefreshState::Phase;

namespace {

// Builds a result that belongs to the given pass, with its batch and generation. A test makes it
// foreign by changing one of the two. The latency decides the rest: with a number the region is
// excellent, without one it is unavailable and its probe counts as failed.
KelvraProfileLatency resultOf(const KelvraLatencyPasses::Pass& pass, const QString& profileID, std::optional<qint64> milliseconds,
    std::optional<QString> error = std::nullopt)
{
    KelvraProfileLatency result;
    result.profileId = profileID;
    result.batchID = pass.batchID;
    result.measurementGeneration = pass.measurementGeneration;
    result.probeID = QStringLiteral("probe-") + profileID;
    result.result.latencyMs = milliseconds;
    result.result.quality = milliseconds ? KelvraConnectionQuality::excellent : KelvraConnectionQuality::unavailable;
    result.result.diagnosticStatus = KelvraLatencyStatus::fromText(milliseconds ? QStringLiteral("authenticated_https") : QStringLiteral("authenticated_probe_failed"));
    result.result.error = std::move(error);
    return result;
}

KelvraRegionItem regionOf(const QString& id)
{
    KelvraRegionItem region;
    region.server.id = id;
    // The host is made from the id, so de-1 links to de-1.example.net and no two regions in a list
    // share a link.
    region.server.vlessUri = vlessLink(id + QStringLiteral(".example.net"));
    return region;
}

} // namespace

TEST(LatencyPasses, OnlyTheNewestPassOfTheCurrentOperationReachesTheRegions)
{
    RegionFixture fixture;
    KelvraLatencyPasses passes(fixture.environment());
    // Both passes belong to operation 1, so nothing but the batch id tells them apart.
    const KelvraLatencyPasses::Pass older = passes.begin(1, 2, std::nullopt, 0);
    const KelvraLatencyPasses::Pass newer = passes.begin(1, 2, std::nullopt, 0);

    // Three reasons to refuse a result follow: its pass was overtaken, the region operation moved
    // from 1 to 2, or it carries the batch of another pass.
    EXPECT_FALSE(passes.accept(resultOf(older, QStringLiteral("de-1"), 80), older, 1));
    EXPECT_FALSE(passes.accept(resultOf(newer, QStringLiteral("de-1"), 80), newer, 2)) << "a newer region operation began";
    KelvraProfileLatency foreign = resultOf(newer, QStringLiteral("de-1"), 80);
    foreign.batchID = older.batchID;
    EXPECT_FALSE(passes.accept(foreign, newer, 1));
    EXPECT_TRUE(passes.accept(resultOf(newer, QStringLiteral("de-1"), 80), newer, 1));
    // A failed probe is a result as well. It is accepted like a measured one and in addition
    // leaves its error in the journal and the diagnostics.
    EXPECT_TRUE(passes.accept(resultOf(newer, QStringLiteral("nl-1"), std::nullopt, QStringLiteral("refused")), newer, 1));

    const QStringList latency = journalEntries(QStringLiteral("latency"));
    // Each of the three refusals left a line, and the one accepted result of de-1 was committed
    // once.
    EXPECT_EQ(latency.filter(QStringLiteral("latency_result_ignored profileId=de-1")).size(), 3);
    EXPECT_EQ(latency.filter(QStringLiteral("latency_ui_commit profileId=de-1")).size(), 1);
    EXPECT_TRUE(latency.contains(QStringLiteral("[latency] latency_failed profileId=nl-1 reason=refused")));
    EXPECT_EQ(fixture.diagnostics.lastLatencyError, QStringLiteral("refused"));
    EXPECT_FALSE(passes.owns(older));
    EXPECT_TRUE(passes.owns(newer));
    // Only the newest pass can be released. An overtaken one gets false and so learns that the end
    // state is no longer its to set.
    EXPECT_FALSE(passes.release(older));
}

TEST(LatencyPasses, APassGoesFromMeasuringToIdleOrCancelledAndAResetForgetsIt)
{
    RegionFixture fixture;
    KelvraLatencyPasses passes(fixture.environment());
    // Created before the first pass, so that the count at the end covers every change of state in
    // the test.
    QSignalSpy states(&passes, &KelvraLatencyPasses::refreshStateChanged);
    EXPECT_EQ(passes.refreshState().text(), QStringLiteral("idle:unstarted"));
    EXPECT_TRUE(passes.startupSelectionPending());

    // It counts as a start-up pass because the start-up selection is still pending. The pass keeps
    // the saved region and the manual revision as they were at its beginning, so they can be
    // compared later.
    const KelvraLatencyPasses::Pass first = passes.begin(1, 3, QStringLiteral("de-1"), 2);
    EXPECT_TRUE(first.startup);
    EXPECT_EQ(first.savedRegionID, QStringLiteral("de-1"));
    EXPECT_EQ(first.manualRevision, 2);
    EXPECT_EQ(first.measurementGeneration, QStringLiteral("profile-1-") + first.batchID);
    EXPECT_TRUE(passes.isMeasuring());
    EXPECT_EQ(passes.refreshState(), (KelvraLatencyRefreshState { Phase::measuring, first.batchID }));
    // A pass ends in three steps: complete() records that it ran through, release() confirms that
    // it is still the current one, and end() sets the final state.
    passes.complete(first);
    EXPECT_TRUE(passes.passCompleted());
    ASSERT_TRUE(passes.release(first));
    passes.end(first, false);
    EXPECT_FALSE(passes.isMeasuring());
    EXPECT_EQ(passes.refreshState().text(), QStringLiteral("idle:") + first.batchID);
    // The journal redacts the batch ids.
    EXPECT_EQ(journalEntries(QStringLiteral("app")).filter(QStringLiteral("[app] latency_check_start count=3 batch=")).size(), 1);
    EXPECT_EQ(journalEntries(QStringLiteral("app")).filter(QStringLiteral("[app] latency_check_success batch=")).size(), 1);

    // After this call a new pass is no longer a start-up pass, which is what keeps later passes
    // from moving the selection.
    passes.settleStartupSelection();
    const KelvraLatencyPasses::Pass second = passes.begin(2, 3, std::nullopt, 0);
    EXPECT_FALSE(second.startup);
    // Beginning a pass clears the mark that the previous one left.
    EXPECT_FALSE(passes.passCompleted());
    ASSERT_TRUE(passes.release(second));
    // The flag alone decides between cancelled and idle; the steps before it are the same as for
    // the first pass.
    passes.end(second, true);
    EXPECT_EQ(passes.refreshState().text(), QStringLiteral("cancelled:") + second.batchID);

    // This pass is neither released nor ended. invalidate() alone has to take it out of the
    // measuring state and forget its batch.
    passes.begin(3, 3, std::nullopt, 0);
    passes.invalidate();
    EXPECT_FALSE(passes.isMeasuring());
    EXPECT_EQ(passes.refreshState().text(), QStringLiteral("idle:invalidated"));
    // Three beginnings and three endings, the last one by invalidate(), make six. Completing,
    // releasing and settling the start-up selection are not announced.
    EXPECT_EQ(states.count(), 6);
}

TEST(LatencyPasses, AProbeThatNeverEndsIsCancelledAndAbandonedInTime)
{
    RegionFixture fixture([](KelvraRegionEnvironment& environment) {
        // The grace starts to matter when the probe does not react to its cancellation. Together
        // the limits allow about 300 ms before the wait is given up.
        environment.measurementLimit = 150ms;
        environment.measurementGrace = 150ms;
    });
    fixture.probe.hangForever();
    KelvraLatencyPasses passes(fixture.environment());
    const KelvraLatencyPasses::Pass pass = passes.begin(1, 1, std::nullopt, 0);
    KelvraServerProfile server;
    server.id = QStringLiteral("de-1");

    // That this wait returns at all is the main point; the empty result then shows that no latency
    // was made up for the silent server.
    const KelvraLatencyPasses::Results results = await(passes.measure(pass, { server }, [](const KelvraProfileLatency&) {}, {}));

    EXPECT_TRUE(results.isEmpty());
    ASSERT_EQ(fixture.probe.calls().size(), 1);
    EXPECT_TRUE(fixture.probe.calls().first().cancellation.isCancelled());
    EXPECT_EQ(journalEntries(QStringLiteral("latency")).filter(QStringLiteral("[latency] latency_measurement_timeout batch=")).size(), 1);
}

// The rules change one region in place, as a pass changes its regions where they are.
TEST(LatencyPasses, ResultsChangeOnlyTheRegionsTheyBelongTo)
{
    RegionFixture fixture;
    KelvraLatencyPasses passes(fixture.environment());
    const KelvraLatencyPasses::Pass pass = passes.begin(1, 2, std::nullopt, 0);
    QList<KelvraRegionItem> regions { regionOf(QStringLiteral("de-1")), regionOf(QStringLiteral("nl-1")) };
    for (KelvraRegionItem& region : regions) {
        KelvraLatencyPasses::markChecking(region);
    }
    EXPECT_TRUE(regions[0].available);

    KelvraLatencyPasses::Results results;
    results.insert(QStringLiteral("de-1"), resultOf(pass, QStringLiteral("de-1"), 90));
    // The batch is right and only the generation is foreign, so this shows that both have to
    // match.
    KelvraProfileLatency stale = resultOf(pass, QStringLiteral("nl-1"), 50);
    stale.measurementGeneration = QStringLiteral("profile-0-x");
    results.insert(QStringLiteral("nl-1"), stale);
    // Works on a copy, because the untouched list is needed again further down for a region that
    // is still checking.
    QList<KelvraRegionItem> measured = regions;
    for (KelvraRegionItem& region : measured) {
        const auto result = results.constFind(region.server.id);
        // Membership has to be checked before applying: applyResult() is handed only the inner
        // result, which is passed without its batch and generation.
        if (result != results.constEnd() && KelvraLatencyPasses::belongsTo(*result, pass)) {
            EXPECT_TRUE(KelvraLatencyPasses::applyResult(region, result->result));
        }
    }
    EXPECT_EQ(measured[0].latencyMs, 90);
    EXPECT_EQ(measured[0].quality, KelvraConnectionQuality::excellent);
    EXPECT_EQ(measured[1].quality, KelvraConnectionQuality::checking);

    QList<KelvraRegionItem> ended = measured;
    const KelvraLatencyStatus cancelled = KelvraLatencyStatus::fromText(QStringLiteral("urltest_cancelled"));
    // Returns whether the region changed. A region with a result keeps it; only one that is still
    // checking becomes unavailable with the given status.
    EXPECT_FALSE(KelvraLatencyPasses::markUnmeasured(ended[0], cancelled));
    EXPECT_TRUE(KelvraLatencyPasses::markUnmeasured(ended[1], cancelled));
    EXPECT_EQ(ended[0], measured[0]);
    EXPECT_EQ(ended[1].quality, KelvraConnectionQuality::unavailable);
    EXPECT_EQ(textOf(ended[1].latencyDiagnosticStatus), QStringLiteral("urltest_cancelled"));
    // Taken from the untouched list, so nl-1 is checking again and the first result counts as a
    // change.
    KelvraRegionItem streamed = regions[1];
    EXPECT_TRUE(KelvraLatencyPasses::applyResult(streamed, resultOf(pass, QStringLiteral("nl-1"), 30).result));
    EXPECT_EQ(streamed.latencyMs, 30);
    // Applying the same 30 ms a second time reports no change, so a caller can skip the update.
    EXPECT_FALSE(KelvraLatencyPasses::applyResult(streamed, resultOf(pass, QStringLiteral("nl-1"), 30).result)) << "nothing new";
}

TEST(LatencyPasses, ALargeCatalogIsMeasuredInBatchesTheProbeChildAcceptsInCatalogOrder)
{
    RegionFixture fixture;
    KelvraLatencyPasses passes(fixture.environment());
    QList<KelvraServerProfile> servers;
    // 300 servers exceed two full batches: 128 and 128 leave 44 for the third call.
    for (int i = 0; i < 300; ++i) {
        servers.append(regionOf(QStringLiteral("r-%1").arg(i)).server);
    }
    const KelvraLatencyPasses::Pass pass = passes.begin(1, servers.size(), std::nullopt, 0);
    int streamed = 0;

    const KelvraLatencyPasses::Results results = await(passes.measure(pass, servers, [&](const KelvraProfileLatency&) { ++streamed; }, {}));

    QList<qsizetype> sizes;
    QList<KelvraServerProfile> asked;
    for (const FakeProbe::Call& call : fixture.probe.calls()) {
        sizes.append(call.profiles.size());
        asked.append(call.profiles);
        // The split stays inside one pass: the calls share its batch id and generation, so a
        // result from any of them is accepted in the same way.
        EXPECT_EQ(call.batchID, pass.batchID);
        EXPECT_EQ(call.measurementGeneration, pass.measurementGeneration);
    }
    EXPECT_EQ(sizes, (QList<qsizetype> { 128, 128, 44 }));
    // The batches joined together must give the original list, which proves that no server was
    // lost, repeated or moved.
    EXPECT_EQ(asked, servers);
    EXPECT_EQ(results.size(), 300);
    // The streamed results may be delivered after the final ones, so the counter is waited for and
    // not read at once.
    EXPECT_TRUE(waitUntil([&] { return streamed == 300; }));
}

TEST(LatencyPasses, ASupersededPassAsksForNoFurtherBatch)
{
    RegionFixture fixture;
    KelvraLatencyPasses passes(fixture.environment());
    QList<KelvraServerProfile> servers;
    // 200 servers need two calls, 128 and then 72, so there is a second batch that can be left
    // out.
    for (int i = 0; i < 200; ++i) {
        servers.append(regionOf(QStringLiteral("r-%1").arg(i)).server);
    }
    const KelvraLatencyPasses::Pass pass = passes.begin(1, servers.size(), std::nullopt, 0);
    // Keeps the first batch open, so that the newer pass begins between the two batches.
    fixture.probe.hold();
    auto measuring = passes.measure(pass, servers, [](const KelvraProfileLatency&) {}, {});
    passes.begin(2, servers.size(), std::nullopt, 0);
    fixture.probe.release();
    await(std::move(measuring));
    // The 72 servers of the second batch were not asked for, because the pass was already
    // overtaken when the first one returned.
    ASSERT_EQ(fixture.probe.calls().size(), 1);
    EXPECT_EQ(fixture.probe.calls().first().profiles.size(), 128);
}

// The probe measures one batch at a time: an older pass's child waiting for a silent server
// held the newer pass (after a sign-in) up to the child's whole time limit, for results
// that could no longer reach the regions.
TEST(LatencyPasses, ANewerPassOrAResetCancelsTheProbeOfTheOlderPass)
{
    RegionFixture fixture;
    KelvraLatencyPasses passes(fixture.environment());
    const QList<KelvraServerProfile> servers { regionOf(QStringLiteral("de-1")).server, regionOf(QStringLiteral("sg-1")).server };
    // The probe is not released anywhere in this test, so both measurements can end only through
    // their cancellation.
    fixture.probe.hold();

    const KelvraLatencyPasses::Pass older = passes.begin(1, servers.size(), std::nullopt, 0);
    auto measuring = passes.measure(older, servers, [](const KelvraProfileLatency&) {}, {});
    // Checked without waiting: the call to measure() has already reached the probe when it
    // returns.
    ASSERT_EQ(fixture.probe.calls().size(), 1);
    EXPECT_FALSE(fixture.probe.calls()[0].cancellation.isCancelled());
    // Beginning the newer pass is enough to cancel the older probe; nobody has to stop it
    // separately.
    const KelvraLatencyPasses::Pass newer = passes.begin(2, servers.size(), std::nullopt, 0);
    EXPECT_TRUE(fixture.probe.calls()[0].cancellation.isCancelled());
    EXPECT_TRUE(await(std::move(measuring)).isEmpty()) << "ended while the probe is still held";

    auto newest = passes.measure(newer, servers, [](const KelvraProfileLatency&) {}, {});
    ASSERT_EQ(fixture.probe.calls().size(), 2);
    EXPECT_FALSE(fixture.probe.calls()[1].cancellation.isCancelled());
    // A reset cancels in the same way, although no newer pass takes over.
    passes.invalidate();
    EXPECT_TRUE(fixture.probe.calls()[1].cancellation.isCancelled());
    // Waits for the cancelled measurement to finish before the passes and the fixture it works
    // with are destroyed.
    await(std::move(newest));
}

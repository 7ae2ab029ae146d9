// The status monitor on its own: one request at a time, an answer of an older epoch
// dropped, the tunnel down forgetting the report, and the poll that asks again and builds
// the expected digest anew.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "ApplicationLibrary/routing/KelvraAppFilterDraft.h"
#include "ApplicationLibrary/routing/KelvraAppFilterStatusMonitor.h"
#include "Library/storage/KelvraAppFilterConfig.h"

#include <QSignalSpy>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// Only the marker is filled in, which is enough to tell which of several reports reached the
// monitor.
KelvraAppFilterStatus markerReport(const QString& marker)
{
    KelvraAppFilterStatus status;
    status.loadedRulesMarker = marker;
    return status;
}

// The name under which the scripted tunnel holds, releases and counts status requests.
const QString kStatusRequest = QStringLiteral("requestAppFilterStatus");

} // namespace

TEST(AppFilterStatusMonitor, OneRequestAtATimeAndAnAnswerOfAnOlderEpochIsDropped)
{
    MacAppFilterFixture fixture;
    fixture.connect(markerReport(QStringLiteral("first")));
    KelvraAppFilterDraft draft(fixture.store());
    KelvraAppFilterStatusMonitor status(fixture.environment(), draft);
    await(status.refresh());
    ASSERT_TRUE(status.statusChecked());
    EXPECT_EQ(status.extensionStatus(), markerReport(QStringLiteral("first")));

    // While held, a request stays unanswered until release, which gives the test time to act
    // between question and answer.
    fixture.tunnel().hold(kStatusRequest);
    // Not awaited, because its answer is being held. The second refresh below is awaited and has
    // to end while this one is still open.
    status.refresh();
    ASSERT_TRUE(status.refreshingStatus());
    const int asked = callCount(fixture.tunnel(), kStatusRequest);
    await(status.refresh());
    EXPECT_EQ(callCount(fixture.tunnel(), kStatusRequest), asked) << "no second request while one is under way";

    QSignalSpy epochs(&status, &KelvraAppFilterStatusMonitor::statusGenerationChanged);
    // Renewing forgets the report and the checked flag at once, without waiting for the request
    // under way.
    status.renewEpoch();
    EXPECT_EQ(epochs.size(), 1);
    EXPECT_FALSE(status.extensionStatus());
    EXPECT_FALSE(status.statusChecked());
    fixture.tunnel().setAppFilterStatus(markerReport(QStringLiteral("second")));
    fixture.tunnel().release(kStatusRequest);
    // A dropped answer must still end the refresh; otherwise the one-at-a-time rule would block
    // every later request.
    ASSERT_TRUE(waitUntil([&] { return !status.refreshingStatus(); }));
    EXPECT_FALSE(status.extensionStatus()) << "the answer belongs to the older epoch";

    // The scripted door hands its report out once.
    fixture.tunnel().setAppFilterStatus(markerReport(QStringLiteral("second")));
    await(status.refresh());
    ASSERT_TRUE(status.extensionStatus().has_value());
    EXPECT_EQ(status.extensionStatus()->loadedRulesMarker, std::optional(QStringLiteral("second")));
    // With the tunnel down, refresh starts the new epoch itself, so the spy goes from one signal
    // to two without a call to renewEpoch.
    fixture.tunnel().setStatusNow(TunnelStatus::disconnected);
    await(status.refresh());
    EXPECT_EQ(epochs.size(), 2) << "the tunnel down begins a new epoch";
    EXPECT_FALSE(status.extensionStatus());
    EXPECT_FALSE(status.statusChecked());
}

TEST(AppFilterStatusMonitor, EachPollAsksAgainAndBuildsTheDigestAnew)
{
    MacAppFilterFixture fixture;
    fixture.saveRules({ inspectedProgramRule(makeProgram(fixture.folder(), QStringLiteral("tool")), KelvraAppFilterAction::direct) });
    // Shortened before the monitor is built, so that two polls pass within the wait below.
    fixture.environment().pollInterval = std::chrono::milliseconds(20);
    fixture.connect(markerReport(QStringLiteral("old")));
    KelvraAppFilterDraft draft(fixture.store());
    draft.reload();
    KelvraAppFilterStatusMonitor status(fixture.environment(), draft);
    // This reading makes sure the digest exists before the count is noted, so applyState has a
    // kept one to use.
    ASSERT_TRUE(status.expectedSnapshotSHA256().sha256.has_value());
    const int built = status.digestComputations();
    (void)status.applyState();
    EXPECT_EQ(status.digestComputations(), built) << "kept while nothing changed";

    QSignalSpy polls(&status, &KelvraAppFilterStatusMonitor::polled);
    status.startPoll();
    ASSERT_TRUE(waitUntil([&] { return polls.size() >= 2; }));
    // Stopped before the checks, so no further poll can drop the digest while computations are
    // being counted.
    status.stopPoll();
    EXPECT_GE(callCount(fixture.tunnel(), kStatusRequest), 2);
    // The tunnel reported the marker "old", which is not the digest expected for the saved rule,
    // so the rules in force count as earlier ones.
    EXPECT_EQ(status.applyState().kind, KelvraAppFilterApplyState::Kind::previousRulesActive);
    // Two or more polls have run, yet the count is higher by one and not by one per poll: the
    // digest is built again when it is read.
    EXPECT_EQ(status.digestComputations(), built + 1) << "a poll may find a program moved";
}

// The controlled reconnect: what it refuses, what it logs, when it counts the restarted
// tunnel as running, and how a newer tunnel operation or a restart that never returns ends
// its wait.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/regions/KelvraReconnectHelper.h"
#include "Library/core/CancellableSleep.h"
#include "Library/tunnel/TunnelError.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

KelvraReconnectHelper::Limits quick()
{
    // Short enough for the failing cases to run out quickly: 300 ms at one look every 10 ms allows
    // about 30 looks. The limit for the restart call itself is separate and longer.
    return { .deadline = 300ms, .pollInterval = 10ms, .restartLimit = 2s };
}

// A door whose restart is handed over but not acted on yet: the old tunnel still reports
// itself connected, with its old date, until the test lets the new one come up.
class LateRestartDoor : public ScriptedTunnelControl {
public:
    // The operation gets an empty body in place of the given step, so the restart completes
    // without touching the connected date set by running().
    QCoro::Task<void> restart(Step) override
    {
        co_await runOperation(true, QStringLiteral("restart"), []() -> QCoro::Task<void> { co_return; });
    }
    // The date lies one second ahead, which makes it clearly later than the moment the reconnect
    // began, while running() puts the old one 60 seconds back.
    void newTunnelRuns() { setConnectedDateNow(QDateTime::currentDateTimeUtc().addSecs(1)); }
};

// Sets up a tunnel that has been up for a minute. The profile flag matters: with no configuration
// loaded the reconnect returns false without a journal line.
void running(ScriptedTunnelControl& door, TunnelStatus status = TunnelStatus::connected)
{
    door.setHasProfileNow(true);
    door.setConnectedDateNow(QDateTime::currentDateTimeUtc().addSecs(-60));
    door.setStatusNow(status);
}

// The lines are grouped by channel, reconnect first and region after, not sorted by time. Cutting
// off an earlier count leaves just the new lines only while that count includes no region line.
QStringList reconnectLines() { return journalEntries(QStringLiteral("reconnect")) + journalEntries(QStringLiteral("region")); }

} // namespace

TEST(ReconnectHelper, ReasonsKeepTheirRawValues)
{
    // Every reason must survive the trip to its raw value and back, so two reasons can never share
    // one text.
    for (KelvraReconnectReason reason : allReconnectReasons) {
        EXPECT_EQ(reconnectReasonFromRawValue(rawValue(reason)), reason);
    }
    EXPECT_EQ(rawValue(KelvraReconnectReason::subscriptionProfileUpdate), QStringLiteral("subscription_profile_update"));
    // The raw values use underscores. The hyphenated spelling is unknown and gives no reason
    // instead of a nearby match.
    EXPECT_EQ(reconnectReasonFromRawValue(QStringLiteral("region-change")), std::nullopt);
}

TEST(ReconnectHelper, WhatItRefusesAndHowItFails)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedTunnelControl&)> script;
        KelvraReconnectReason reason;
        // The journal lines the case must add, in order. Their number also tells whether a restart
        // was expected.
        QStringList lines;
    };
    const Case cases[] = {
        { "no configuration loaded", [](ScriptedTunnelControl&) {}, KelvraReconnectReason::appFilter, {} },
        { "a disconnected tunnel",
            [](ScriptedTunnelControl& door) { running(door, TunnelStatus::disconnected); },
            KelvraReconnectReason::appFilter,
            { QStringLiteral("[reconnect] kelvra_reconnect_fail reason=app_filter_vpn_not_started status=1") } },
        { "a tunnel that is stopping",
            [](ScriptedTunnelControl& door) { running(door, TunnelStatus::disconnecting); },
            KelvraReconnectReason::regionChange,
            { QStringLiteral("[reconnect] kelvra_reconnect_fail reason=region_change_vpn_not_started status=5") } },
        { "a restart that throws",
            [](ScriptedTunnelControl& door) {
                running(door);
                // The exception is thrown by the restart step, after the start and stop_requested
                // lines. Its message ends up in the fail line, behind the reason with "_exception"
                // added.
                door.failWith(QStringLiteral("restart"), std::make_exception_ptr(TunnelError(TunnelError::closed, QStringLiteral("host gone"))));
            },
            KelvraReconnectReason::appFilter,
            { QStringLiteral("[reconnect] kelvra_reconnect_start reason=app_filter"), QStringLiteral("[reconnect] kelvra_reconnect_stop_requested"),
                QStringLiteral("[reconnect] kelvra_reconnect_fail reason=app_filter_exception message=host gone") } },
        { "a tunnel that stays connecting past the deadline",
            [](ScriptedTunnelControl& door) {
                running(door);
                // The restart itself succeeds here, but the tunnel never gets past connecting. The
                // 300 ms deadline ends the wait, so the line says start_timeout and names no
                // exception.
                door.setStatusAfterStart(TunnelStatus::connecting);
            },
            KelvraReconnectReason::subscriptionProfileUpdate,
            { QStringLiteral("[reconnect] kelvra_reconnect_start reason=subscription_profile_update"),
                QStringLiteral("[reconnect] kelvra_reconnect_stop_requested"), QStringLiteral("[reconnect] kelvra_reconnect_fail reason=start_timeout") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases have already written to the same journal, so only the lines after this
        // count belong to the current one.
        const QStringList before = reconnectLines();
        ScriptedTunnelControl door;
        c.script(door);
        EXPECT_FALSE(await(KelvraReconnectHelper::reconnect(door, c.reason, quick())));
        EXPECT_EQ(reconnectLines().mid(before.size()), c.lines);
        // A refusal leaves no line or one line and must not touch the tunnel. The two cases that
        // reach the restart leave three lines each, and 3 > 1 expects the call.
        EXPECT_EQ(door.calls().contains(QStringLiteral("restart")), c.lines.size() > 1);
    }
}

TEST(ReconnectHelper, AConnectingTunnelIsRestartedAndSeenRunningAtOnce)
{
    ScriptedTunnelControl door;
    // Connecting is accepted as a started tunnel, unlike the disconnected and disconnecting states
    // refused above.
    running(door, TunnelStatus::connecting);
    EXPECT_TRUE(await(KelvraReconnectHelper::reconnect(door, KelvraReconnectReason::regionChange, quick())));
    EXPECT_EQ(reconnectLines(),
        (QStringList { QStringLiteral("[reconnect] kelvra_reconnect_start reason=region_change"),
            QStringLiteral("[reconnect] kelvra_reconnect_stop_requested"), QStringLiteral("[reconnect] kelvra_reconnect_started_observed"),
            QStringLiteral("[reconnect] kelvra_reconnect_done"), QStringLiteral("[region] region_reconnect_requested") }));
    // The first look already finds the new tunnel, so there is no second one.
    EXPECT_EQ(door.calls().count(QStringLiteral("refreshStatus")), 1);
}

TEST(ReconnectHelper, TheOldTunnelStillReportedRunningDoesNotCount)
{
    LateRestartDoor door;
    running(door);
    bool done = false;
    bool observed = false;
    // A named lambda: the coroutine keeps referring to its captures.
    const auto body = [&]() -> QCoro::Task<void> {
        // The restart limit is left at its default. Five seconds leave ample time for the three
        // looks below, so the deadline cannot end this wait by accident.
        observed = co_await KelvraReconnectHelper::reconnect(door, KelvraReconnectReason::appFilter, { .deadline = 5s, .pollInterval = 10ms });
        done = true;
    };
    // The task is kept in a variable while the test goes on, so the door can be changed in the
    // middle of the wait.
    auto reconnecting = body();
    // Several looks at the tunnel, each still finding the old one.
    ASSERT_TRUE(waitUntil([&] { return door.calls().count(QStringLiteral("refreshStatus")) >= 3; }));
    EXPECT_FALSE(done);
    door.newTunnelRuns();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(observed);

    // Never replaced within the deadline: a failure, not a success.
    const QStringList before = reconnectLines();
    LateRestartDoor stale;
    // This door is never told that its new tunnel runs, so it keeps reporting connected with the
    // old date until the deadline.
    running(stale);
    EXPECT_FALSE(await(KelvraReconnectHelper::reconnect(stale, KelvraReconnectReason::appFilter, quick())));
    EXPECT_EQ(reconnectLines().mid(before.size()).last(), QStringLiteral("[reconnect] kelvra_reconnect_fail reason=start_timeout"));
}

TEST(ReconnectHelper, ANewerTunnelOperationEndsTheWait)
{
    ScriptedTunnelControl door;
    running(door);
    door.setStatusAfterStart(TunnelStatus::connecting);
    bool done = false;
    // Starts as true so that the final check can only pass if the reconnect really returned false.
    bool observed = true;
    const auto body = [&]() -> QCoro::Task<void> {
        observed = co_await KelvraReconnectHelper::reconnect(door, KelvraReconnectReason::appFilter, { .deadline = 10s, .pollInterval = 10ms });
        done = true;
    };
    auto reconnecting = body();
    // The first look at the status shows that the restart is over and the wait has begun. A
    // foreign operation begun earlier would test another moment.
    ASSERT_TRUE(waitUntil([&] { return door.calls().contains(QStringLiteral("refreshStatus")); }));
    door.beginForeignOperation(false);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Ended only after the reconnect has returned, since the operation must still be running when
    // the wait notices it. The fail line then speaks of a cancellation, not of start_timeout.
    door.endForeignOperation();
    EXPECT_FALSE(observed);
    EXPECT_EQ(reconnectLines().last(),
        QStringLiteral("[reconnect] kelvra_reconnect_fail reason=app_filter_exception message=The operation was cancelled."));
}

TEST(ReconnectHelper, ARestartThatNeverReturnsEndsAtItsLimit)
{
    ScriptedTunnelControl door;
    running(door);
    door.hold(QStringLiteral("restart"));
    // The restart limit of 200 ms is shorter than the one-second deadline and runs out first. The
    // failure is therefore reported as an exception with its own message, not as start_timeout.
    EXPECT_FALSE(await(KelvraReconnectHelper::reconnect(door, KelvraReconnectReason::appFilter,
        { .deadline = 1s, .pollInterval = 10ms, .restartLimit = 200ms })));
    EXPECT_EQ(reconnectLines().last(),
        QStringLiteral("[reconnect] kelvra_reconnect_fail reason=app_filter_exception message=The tunnel did not restart in time."));
    // Lets the held restart finish while the door still exists.
    door.release(QStringLiteral("restart"));
}

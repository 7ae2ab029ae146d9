// The tunnel door of screens and stores: the real one over the real kelvra-system, and the
// scripted one of the tests, held to the same contract where screens rely on it.

#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "Library/tunnel/TunnelError.h"
#include "tests/support/ScriptedTunnelControl.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QSignalSpy>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// What a screen may rely on from any door when nothing is installed.
void expectNothingInstalled(TunnelControl& door)
{
    // Loads once, so that the answers below come from a finished search and not from a door that
    // has not looked yet.
    await(door.reload());
    EXPECT_FALSE(door.hasProfile());
    EXPECT_FALSE(await(door.load()));
    EXPECT_EQ(door.status(), TunnelStatus::disconnected);
    EXPECT_FALSE(door.connectedDate().has_value());
    // With nothing installed, stop and restart end quietly. The restart does not turn into a
    // start: the status is still disconnected after it.
    await(door.stop());
    await(door.restart({}));
    EXPECT_EQ(door.status(), TunnelStatus::disconnected);
    try {
        // Unlike stop and restart, a reload without a tunnel is an error, with its own code.
        await(door.reloadService());
        ADD_FAILURE() << "reloadService succeeded without a tunnel";
    } catch (const TunnelError& error) {
        EXPECT_EQ(error.code(), TunnelError::notRunning);
    }
    EXPECT_FALSE(await(door.requestAppFilterStatus()).has_value());
}

// A press while a start prepares cancels it through stopAll: the start ends cancelled,
// the tunnel disconnected, the coordinator idle and wanting nothing, two generations on.
void expectStopAllCancelsAStart(TunnelControl& door)
{
    const quint64 before = door.generation();
    // Attached before the start, so it sees the door become busy as well as idle again.
    QSignalSpy busy(&door, &TunnelControl::isBusyChanged);
    // The start is kept without being awaited and is held in its preparation for 300 milliseconds,
    // long enough for stopAll to meet it there.
    auto connecting = door.connect([]() -> QCoro::Task<void> { co_await sleepFor(300ms); });
    EXPECT_TRUE(door.isBusy());
    EXPECT_TRUE(door.desiredRunning());

    await(door.stopAll());

    // Collected after stopAll has ended. The two finish separately, and the start has to report
    // its cancellation to its own caller.
    EXPECT_THROW(await(std::move(connecting)), CancelledError);
    EXPECT_FALSE(door.isBusy());
    EXPECT_FALSE(door.desiredRunning());
    EXPECT_EQ(door.generation(), before + 2);
    EXPECT_EQ(door.status(), TunnelStatus::disconnected);
    // At least two changes, to busy and back. More are allowed, as the door may fall idle between
    // the start and the stop.
    EXPECT_GE(busy.count(), 2);
}

// The preparation's error reaches the caller unchanged and nothing starts.
void expectPreparationErrorPassedOn(TunnelControl& door)
{
    try {
        await(door.connect([]() -> QCoro::Task<void> {
            throw DomainError(QStringLiteral("KelvraProfile"), 1, QStringLiteral("Profile is not ready yet"));
            // Not reached; it makes the lambda a coroutine, so the error is carried by the task.
            co_return;
        }));
        ADD_FAILURE() << "connect succeeded";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("KelvraProfile"));
        EXPECT_EQ(error.description(), QStringLiteral("Profile is not ready yet"));
    }
    EXPECT_EQ(door.status(), TunnelStatus::disconnected);
    EXPECT_FALSE(door.isBusy());
}

class TunnelDoorTest : public TunnelTest { };

TEST_F(TunnelDoorTest, TheRealDoorKeepsTheContractOfScreens)
{
    // The port numbers have no effect here, since no host gets as far as using them.
    selectProfile(loopbackConfiguration(1, 2));
    ExtensionEnvironments environments;
    ExtensionTunnelControl door(environments);
    {
        SCOPED_TRACE("nothing installed");
        // This has to be the first of the three, because the starts that follow may leave a
        // profile installed even though they end without a tunnel.
        expectNothingInstalled(door);
    }
    {
        SCOPED_TRACE("stopAll cancels a start");
        expectStopAllCancelsAStart(door);
    }
    {
        SCOPED_TRACE("the preparation's error");
        expectPreparationErrorPassedOn(door);
    }
    // Neither the cancelled start nor the failed one may have left a host behind.
    EXPECT_FALSE(hostAnswers());
}

TEST_F(TunnelDoorTest, TheRealDoorFollowsTheTunnelThroughConnectRestartAndStop)
{
    auto server = listener();
    selectProfile(loopbackConfiguration(server->serverPort(), closedPort()));
    setPrepared(QStringLiteral("nl-ams"));
    ExtensionEnvironments environments;
    ExtensionTunnelControl door(environments);
    // Follows the door from before the connect. Statuses on the way are not fixed by the test,
    // only that the last one is connected.
    QSignalSpy statuses(&door, &TunnelControl::statusChanged);
    bool prepared = false;

    await(door.connect([&]() -> QCoro::Task<void> {
        prepared = true;
        co_return;
    }));

    EXPECT_TRUE(prepared);
    EXPECT_TRUE(door.hasProfile());
    EXPECT_EQ(door.status(), TunnelStatus::connected);
    ASSERT_TRUE(door.connectedDate().has_value());
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_EQ(statuses.last().first().value<TunnelStatus>(), TunnelStatus::connected);
    EXPECT_FALSE(door.isBusy());
    // The wish to run outlasts the operation: busy ends with the connect, while this stays true
    // until something asks for a stop.
    EXPECT_TRUE(door.desiredRunning());

    // A second door over other environments finds the same tunnel once it has loaded it.
    ExtensionEnvironments otherEnvironments;
    ExtensionTunnelControl other(otherEnvironments);
    // A door answers from its own environments, so before their first reload it knows nothing of
    // the tunnel that the other one started.
    EXPECT_FALSE(other.hasProfile());
    await(other.reload());
    EXPECT_TRUE(other.hasProfile());
    EXPECT_EQ(other.status(), TunnelStatus::connected);
    EXPECT_EQ(other.connectedDate(), door.connectedDate());

    const QDateTime firstDate = *door.connectedDate();
    bool restartPrepared = false;
    await(door.restart([&]() -> QCoro::Task<void> {
        restartPrepared = true;
        co_return;
    }));
    EXPECT_TRUE(restartPrepared);
    EXPECT_EQ(door.status(), TunnelStatus::connected);
    ASSERT_TRUE(door.connectedDate().has_value());
    // Equal dates are accepted, as both may fall within one step of the clock.
    EXPECT_GE(*door.connectedDate(), firstDate);
    await(door.reloadService());
    EXPECT_EQ(door.status(), TunnelStatus::connected);
    const std::optional<KelvraAppFilterStatus> report = await(door.requestAppFilterStatus());
    // With a tunnel running the host gives a report, even if it is one that states a reason.
    // Without a tunnel there is no value at all.
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->reason, QStringLiteral("edition_unsupported"));

    await(door.stop());
    EXPECT_EQ(door.status(), TunnelStatus::disconnected);
    EXPECT_FALSE(door.connectedDate().has_value());
    // The second door took no part in the stop and is not reloaded. It has to learn of the change
    // through the profile that both share.
    EXPECT_EQ(other.status(), TunnelStatus::disconnected);
    EXPECT_FALSE(door.desiredRunning());
    EXPECT_TRUE(hostGone());
}

TEST(ScriptedTunnelDoorTest, TheScriptedDoorKeepsTheContractOfScreens)
{
    ScriptedTunnelControl door;
    // Puts the scripted door in the state a real one has before the first connect, so the same
    // checks apply.
    door.setInstalled(false);
    {
        SCOPED_TRACE("nothing installed");
        expectNothingInstalled(door);
    }
    door.setInstalled(true);
    {
        SCOPED_TRACE("stopAll cancels a start");
        expectStopAllCancelsAStart(door);
    }
    {
        SCOPED_TRACE("the preparation's error");
        expectPreparationErrorPassedOn(door);
    }
    // Another window's operation holds the coordinator until it ends.
    const quint64 before = door.generation();
    // The argument is the wish of the foreign operation, here not to run. It counts as one
    // generation, where the cancelled start above took two.
    door.beginForeignOperation(false);
    EXPECT_TRUE(door.isBusy());
    EXPECT_FALSE(door.desiredRunning());
    EXPECT_EQ(door.generation(), before + 1);
    door.endForeignOperation();
    // The coordinator may be released a little after the operation's end is requested, so this
    // waits.
    EXPECT_TRUE(waitUntil([&] { return !door.isBusy(); }));

    // The exact order of calls since the door was made. Calls that failed or were cancelled are
    // listed too, and an operation is noted before the connect or stopAll it belongs to. The stop
    // and restart with nothing installed opened none, and the foreign operation does not appear as
    // a call to the door.
    EXPECT_EQ(door.calls(),
        QStringList({ "reload", "load", "stop", "restart", "reloadService", "requestAppFilterStatus",
            "operation running=true reason=connect", "connect", "operation running=false reason=stopAll", "stopAll",
            "operation running=true reason=connect", "connect" }));
}

// Screens ask again after each save and on every refresh: every answer is the scripted one,
// not only the first.
TEST(ScriptedTunnelDoorTest, EveryRequestGetsTheScriptedAnswers)
{
    ScriptedTunnelControl door;
    KelvraAppFilterStatus report;
    report.loadedRulesMarker = QStringLiteral("marker-1");
    report.reason = QStringLiteral("edition_unsupported");
    report.engine = QStringLiteral("stand-in engine");
    // Set once, before the rounds. The answer has to stay in place after it is given, or the
    // second round would find nothing.
    door.setAppFilterStatus(report);
    KelvraLatencyProbeResponse probe;
    probe.succeeded = true;
    probe.latencyMs = 42;
    probe.pathInterfaceType = QStringLiteral("wiredEthernet");
    probe.resolvedAddresses = { QStringLiteral("::1") };
    door.setLatencyProbeResponse(probe);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The whole report is compared, including its marker and engine, while the probe's answer
        // is compared in the three fields below.
        EXPECT_EQ(await(door.requestAppFilterStatus()), std::optional(report));
        const KelvraLatencyProbeResponse answer = await(door.requestLatencyProbe({}));
        EXPECT_EQ(answer.latencyMs, probe.latencyMs);
        EXPECT_EQ(answer.pathInterfaceType, probe.pathInterfaceType);
        EXPECT_EQ(answer.resolvedAddresses, probe.resolvedAddresses);
        EXPECT_TRUE(await(door.load()));
    }
}

} // namespace
} // namespace kelvra::test

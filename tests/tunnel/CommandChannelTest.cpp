// The engine's streams and one-shot commands, served by the real kelvra-system.

#include "Library/core/DomainError.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/OutboundGroup.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/CommandTarget.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QElapsedTimer>

namespace kelvra::test {
namespace {

// Starts a tunnel on a loopback configuration with one port that answers and one that is closed,
// then watches the host through CommandClient streams while one-shot commands go out on a separate
// path. A command's effect is not read from its own reply: the tests wait until the stream reports
// it. Refused commands surface as DomainError from the awaited call. The latency probe and the app
// filter status are requested through the profile instead and answer directly.
class CommandChannelTest : public TunnelTest {
protected:
    // The base SetUp runs first, and the profile is selected before the connect, which starts
    // whatever is selected. The connect may finish without a running tunnel, so the status is
    // asserted too.
    void SetUp() override
    {
        TunnelTest::SetUp();
        m_listener = listener();
        m_dead = closedPort();
        selectProfile(loopbackConfiguration(m_listener->serverPort(), m_dead));
        m_profile = await(ExtensionProfile::connect({}));
        ASSERT_EQ(m_profile->status(), TunnelStatus::connected);
    }

    // Looks the group up in the latest message on each call and returns a copy, so callers can use
    // it inside waitUntil. No groups message yet and an unknown tag both give nullopt.
    std::optional<ZovavuOutboundGroup> group(const CommandClient& client, const QString& tag)
    {
        for (const ZovavuOutboundGroup& candidate : client.groups().value_or(QList<ZovavuOutboundGroup>())) {
            if (candidate.tag == tag) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    // Kept for the whole test: the port is answered only while this server exists.
    std::unique_ptr<QTcpServer> m_listener;
    quint16 m_dead = 0;
    ExtensionProfile* m_profile = nullptr;
};

TEST_F(CommandChannelTest, TheStatusStreamDeliversAMessageWithinTwoSecondsAndSaysNoTrafficIsCarried)
{
    CommandClient client({ CommandClient::ConnectionType::status }, 300);
    QElapsedTimer clock;
    clock.start();
    client.connect();
    // The wait may run longer than two seconds, so the elapsed time is compared separately below.
    ASSERT_TRUE(waitUntil([&] { return client.status().has_value(); }));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(client.isConnected());
    const ZovavuStatusMessage status = *client.status();
    EXPECT_FALSE(status.trafficAvailable);
    EXPECT_EQ(status.uplink, 0);
    EXPECT_EQ(status.downlink, 0);
    EXPECT_EQ(status.uplinkTotal, 0);
    EXPECT_EQ(status.downlinkTotal, 0);
    EXPECT_EQ(status.connectionsIn, 0);
    EXPECT_EQ(status.connectionsOut, 0);
    EXPECT_GT(status.memory, 0);
    EXPECT_GT(status.goroutines, 0);
    // Once a second: a second message extends the histories.
    ASSERT_TRUE(waitUntil([&] { return client.uplinkHistory().size() >= 2; }));

    // Stopping the tunnel has to end the stream and also drop the last status, so that old figures
    // are not shown as current.
    await(m_profile->stop());
    EXPECT_TRUE(waitUntil([&] { return !client.isConnected() && !client.status().has_value(); }));
}

TEST_F(CommandChannelTest, AURLTestGivesADelayForTheReachableOutboundOnly)
{
    CommandClient client({ CommandClient::ConnectionType::groups }, 300);
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return group(client, QStringLiteral("proxy")).has_value(); }));

    await(CommandTarget::localClient()->urlTest(QStringLiteral("proxy")));
    // Reads the proxy group afresh on each call, so it can be polled. The group must already have
    // arrived, which the wait above ensures, since the optional is dereferenced unchecked.
    const auto tested = [&](const QString& tag) {
        // Held here: a range-for over a member of the temporary would outlive it.
        const auto proxy = group(client, QStringLiteral("proxy"));
        for (const auto& item : proxy->items) {
            if (item.tag == tag) {
                return item;
            }
        }
        return ZovavuOutboundGroupItem();
    };
    // The awaited command does not carry the delays; they arrive later on the groups stream.
    ASSERT_TRUE(waitUntil([&] { return tested(QStringLiteral("alive")).urlTestTime > 0; }));
    EXPECT_GT(tested(QStringLiteral("alive")).urlTestDelay, 0);
    // A failed test leaves no time behind, and the delay text built from such an item is empty.
    EXPECT_EQ(tested(QStringLiteral("dead")).urlTestTime, 0);
    EXPECT_FALSE(OutboundGroupItem::from(tested(QStringLiteral("alive"))).delayString().isEmpty());
    EXPECT_TRUE(OutboundGroupItem::from(tested(QStringLiteral("dead"))).delayString().isEmpty());

    // The urltest group tested itself at start and picks the one that answered.
    ASSERT_TRUE(waitUntil([&] {
        // The optional is checked before use, and value(0) gives a default item for an empty list
        // where an index would be out of range.
        const auto automatic = group(client, QStringLiteral("auto"));
        return automatic && automatic->selected == QStringLiteral("alive") && automatic->items.value(0).urlTestTime > 0;
    }));
    EXPECT_FALSE(group(client, QStringLiteral("auto"))->selectable);
    EXPECT_THROW(await(CommandTarget::localClient()->urlTest(QStringLiteral("missing"))), DomainError);
}

TEST_F(CommandChannelTest, OneShotCommandsChangeWhatTheStreamsReport)
{
    CommandClient client({ CommandClient::ConnectionType::groups, CommandClient::ConnectionType::clashMode,
                             CommandClient::ConnectionType::log, CommandClient::ConnectionType::connections },
        50);
    client.connect();
    // The streams deliver independently, so being connected is not enough: the connection list and
    // the first log lines must have come before they are read. An empty connection list still
    // counts as delivered.
    ASSERT_TRUE(waitUntil([&] { return client.isConnected() && client.connections().has_value() && client.initialLogsReceived(); }));
    EXPECT_TRUE(client.connections()->isEmpty());
    EXPECT_EQ(client.clashModeList(), (QStringList { QStringLiteral("Rule"), QStringLiteral("Direct"), QStringLiteral("Global") }));
    EXPECT_EQ(client.currentClashMode(), QStringLiteral("Rule"));
    EXPECT_FALSE(client.logList().entries.isEmpty());
    EXPECT_EQ(client.defaultLogLevel(), 4);

    auto commands = ZovavuNewStandaloneCommandClient();
    ASSERT_NE(commands, nullptr);
    await(commands->selectOutbound(QStringLiteral("proxy"), QStringLiteral("dead")));
    EXPECT_TRUE(waitUntil([&] { return group(client, QStringLiteral("proxy"))->selected == QStringLiteral("dead"); }));
    // Two refusals: auto chooses its own member and is not selectable by hand, and proxy does not
    // accept direct.
    EXPECT_THROW(await(commands->selectOutbound(QStringLiteral("auto"), QStringLiteral("dead"))), DomainError);
    EXPECT_THROW(await(commands->selectOutbound(QStringLiteral("proxy"), QStringLiteral("direct"))), DomainError);

    await(commands->setGroupExpand(QStringLiteral("proxy"), true));
    EXPECT_TRUE(waitUntil([&] { return group(client, QStringLiteral("proxy"))->isExpand; }));

    await(commands->setClashMode(QStringLiteral("Global")));
    EXPECT_TRUE(waitUntil([&] { return client.currentClashMode() == QStringLiteral("Global"); }));
    EXPECT_THROW(await(commands->setClashMode(QStringLiteral("Nowhere"))), DomainError);

    const ZovavuSystemProxyStatus proxy = await(commands->getSystemProxyStatus());
    EXPECT_FALSE(proxy.available);
    EXPECT_FALSE(proxy.enabled);
    // Switching the proxy on is refused where it is unavailable, while switching it off succeeds
    // because it is off already.
    EXPECT_THROW(await(commands->setSystemProxyEnabled(true)), DomainError);
    await(commands->setSystemProxyEnabled(false));

    await(commands->closeConnections());
    // Closing all connections succeeds with none open, but closing one by an id that does not
    // exist is an error.
    EXPECT_THROW(await(commands->closeConnection(QStringLiteral("nope"))), DomainError);
    EXPECT_TRUE(await(commands->getDeprecatedNotes()).isEmpty());

    await(commands->setDefaultLogLevel(2));
    EXPECT_TRUE(waitUntil([&] { return client.defaultLogLevel() == 2; }));
    EXPECT_THROW(await(commands->setDefaultLogLevel(42)), DomainError);
    await(commands->clearLogs());
    EXPECT_TRUE(waitUntil([&] { return client.logList().entries.isEmpty(); }));
    // Clearing empties the kept lines only; the running total goes on counting what was received.
    EXPECT_GT(client.logList().totalCount, 0);
}

TEST_F(CommandChannelTest, TheLogStreamKeepsAtMostTheClientsLineCount)
{
    CommandClient client({ CommandClient::ConnectionType::log }, 2);
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return client.initialLogsReceived(); }));
    for (int i = 0; i < 3; ++i) {
        await(CommandTarget::localClient()->urlTest(QStringLiteral("proxy")));
    }
    // A total above 3 means at least four lines came, twice the client's limit of 2, so the size
    // check below proves that old lines were dropped.
    ASSERT_TRUE(waitUntil([&] { return client.logList().totalCount > 3; }));
    EXPECT_LE(client.logList().entries.size(), 2);
}

TEST_F(CommandChannelTest, TheLatencyProbeTimesAHandshakeAndEchoesTheRequestIDs)
{
    // The fields are filled by position. The last three strings come back in the reply as batchID,
    // probeID and measurementGeneration.
    KelvraLatencyProbeRequest request { QStringLiteral("nl-ams"), QStringLiteral("Netherlands"), QStringLiteral("127.0.0.1"),
        m_listener->serverPort(), 1500, QStringLiteral("batch-1"), QStringLiteral("probe-1"), QStringLiteral("gen-7") };
    const KelvraLatencyProbeResponse reached = await(m_profile->requestLatencyProbe(request));
    EXPECT_TRUE(reached.succeeded);
    ASSERT_TRUE(reached.latencyMs.has_value());
    // A loopback handshake can take less than a millisecond, yet the reported figure must not be
    // 0.
    EXPECT_GE(*reached.latencyMs, 1);
    EXPECT_EQ(reached.batchID, QStringLiteral("batch-1"));
    EXPECT_EQ(reached.probeID, QStringLiteral("probe-1"));
    EXPECT_EQ(reached.measurementGeneration, QStringLiteral("gen-7"));
    EXPECT_EQ(reached.actualRemote, QStringLiteral("127.0.0.1:%1").arg(m_listener->serverPort()));
    EXPECT_FALSE(reached.pathUsesVPN);
    EXPECT_EQ(reached.reason, QStringLiteral("tcp_handshake"));
    ASSERT_TRUE(reached.endNs.has_value());
    EXPECT_GE(*reached.endNs, reached.startNs);

    // Only the port changes, so the refused reply must echo the same ids and leave the latency
    // unset.
    request.port = m_dead;
    const KelvraLatencyProbeResponse refused = await(m_profile->requestLatencyProbe(request));
    EXPECT_FALSE(refused.succeeded);
    EXPECT_FALSE(refused.latencyMs.has_value());
    EXPECT_EQ(refused.reason, QStringLiteral("tcp_connect_failed"));
    EXPECT_EQ(refused.probeID, QStringLiteral("probe-1"));
}

TEST_F(CommandChannelTest, TheAppFilterStatusSaysTheFilterIsNotEnforcedWithZeroCounts)
{
    const auto status = await(m_profile->requestAppFilterStatus());
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->enforcing);
    EXPECT_EQ(status->reason, QStringLiteral("edition_unsupported"));
    EXPECT_EQ(status->connectionsChecked, 0);
    EXPECT_EQ(status->matchedRule, 0);
    EXPECT_EQ(status->notAttributed, 0);
    EXPECT_EQ(status->furtherLimitCount, 0);

    // Without a running host the status is absent rather than zeroed, and the command client
    // factory returns null, which callers must check for.
    await(m_profile->stop());
    EXPECT_FALSE(await(m_profile->requestAppFilterStatus()).has_value());
    EXPECT_EQ(ZovavuNewStandaloneCommandClient(), nullptr);
}

} // namespace
} // namespace kelvra::test

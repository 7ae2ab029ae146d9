// The scripted command-channel peer, driven by the application's real clients: what the
// engine screens' tests rely on (greeting with the latest frames, live frames, recorded
// commands, scripted failures, the tunnel status, and a stop that ends the "host").

#include "Library/core/DomainError.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionChannel.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelStatus.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using Type = CommandClient::ConnectionType;

// Two frames built here differ in the selected outbound alone, so a changed selection proves that
// the later frame arrived.
ZovavuOutboundGroup proxyGroup(const QString& selected)
{
    return { QStringLiteral("proxy"), QStringLiteral("selector"), true, selected, true,
        { { QStringLiteral("de-1"), QStringLiteral("vless"), 1'700'000'000'000, 120 },
            { QStringLiteral("nl-1"), QStringLiteral("vless"), 0, 0 } } };
}

// Sets the two fields that tell the connections apart in these tests and leaves the rest at their
// defaults.
ZovavuConnection connection(const QString& id, const QString& domain)
{
    ZovavuConnection value;
    value.id = id;
    value.domain = domain;
    return value;
}

TEST(ScriptedCommandPeerTest, NewSubscriberIsGreetedWithTheLatestFramesThenGetsLiveOnes)
{
    ScriptedCommandPeer peer;
    ZovavuStatusMessage status;
    status.trafficAvailable = true;
    status.uplink = 2048;
    status.downlink = 10'240;
    status.memory = 48 << 20;
    // Everything up to the client's creation is sent with nobody subscribed. The peer has to keep
    // it for the greeting.
    peer.sendStatus(status);
    peer.sendGroups({ proxyGroup(QStringLiteral("de-1")) });
    peer.sendLogs({ { ZovavuLogLevel::info, QStringLiteral("first") }, { ZovavuLogLevel::warn, QStringLiteral("second") },
        { ZovavuLogLevel::error, QStringLiteral("third") } });
    peer.sendClashModes({ QStringLiteral("Rule"), QStringLiteral("Global") }, QStringLiteral("Rule"));
    // The first frame starts a list with connection a, the second adds b to it. A later subscriber
    // must end up with both, so greeting it with the last frame alone would not be enough.
    peer.sendConnections({ true, { connection(QStringLiteral("a"), QStringLiteral("one.example")) }, {} });
    peer.sendConnections({ false, { connection(QStringLiteral("b"), QStringLiteral("two.example")) }, {} });

    // The 2 limits the log lines and reaches the peer as logMaxLines. Of the three lines sent
    // above, the second and third remain, so index 1 holds the third.
    CommandClient client({ Type::status, Type::groups, Type::log, Type::clashMode, Type::connections }, 2);
    client.connect();
    // Connections are the last kind subscribed to, and the checks below have no wait of their own.
    // They rely on the other greetings having been handled by the time the connections are there.
    ASSERT_TRUE(waitUntil([&] { return client.isConnected() && client.connections().has_value(); }));
    ASSERT_TRUE(peer.waitForSubscribers(1));
    EXPECT_EQ(peer.subscriptions().first().commands,
        (QStringList { QStringLiteral("status"), QStringLiteral("groups"), QStringLiteral("log"), QStringLiteral("clashMode"),
            QStringLiteral("connections") }));
    EXPECT_EQ(peer.subscriptions().first().logMaxLines, 2);
    EXPECT_EQ(client.status(), status);
    ASSERT_TRUE(client.groups().has_value());
    EXPECT_EQ(client.groups()->first(), proxyGroup(QStringLiteral("de-1")));
    // Only as many retained lines as the subscriber asked for, the newest.
    ASSERT_EQ(client.logList().entries.size(), 2);
    EXPECT_EQ(client.logList().entries.at(1).message, QStringLiteral("third"));
    EXPECT_EQ(client.currentClashMode(), QStringLiteral("Rule"));
    EXPECT_EQ(client.connections()->size(), 2);

    // A memory frame updates the status the client already has: memory goes from 48 to 96 MiB and
    // the goroutine count becomes 12.
    peer.sendMemory(96 << 20, 12);
    peer.sendGroups({ proxyGroup(QStringLiteral("nl-1")) });
    // The third member lists the connections that ended. Without a and with nothing added, the
    // list of two shrinks to b.
    peer.sendConnections({ false, {}, { QStringLiteral("a") } });
    peer.sendClashModeUpdate(QStringLiteral("Global"));
    // The mode update was sent last, so once it shows, the frames sent before it on the same
    // channel have been handled and can be checked without further waits.
    ASSERT_TRUE(waitUntil([&] { return client.currentClashMode() == QLatin1String("Global"); }));
    EXPECT_EQ(client.status()->memory, 96 << 20);
    EXPECT_EQ(client.status()->goroutines, 12);
    EXPECT_EQ(client.groups()->first().selected, QStringLiteral("nl-1"));
    ASSERT_EQ(client.connections()->size(), 1);
    EXPECT_EQ(client.connections()->first().id, QStringLiteral("b"));

    peer.sendClearLogs();
    // The client must see the empty log while still connected, so this is awaited before the peer
    // ends the connection.
    ASSERT_TRUE(waitUntil([&] { return client.logList().entries.size() == 0; }));
    peer.sendDisconnected(QStringLiteral("engine stopped"));
    EXPECT_TRUE(waitUntil([&] { return !client.isConnected(); }));
}

TEST(ScriptedCommandPeerTest, CommandsAreRecordedAndAnsweredAsScripted)
{
    ScriptedCommandPeer peer;
    auto commands = ZovavuNewStandaloneCommandClient();
    ASSERT_TRUE(commands);
    await(commands->selectOutbound(QStringLiteral("proxy"), QStringLiteral("nl-1")));
    await(commands->urlTest(QStringLiteral("proxy")));

    // The script is keyed by the full method name, with its \"command.\" prefix, although the
    // client is called by the short one. Domain, code and description must all survive the trip
    // through the channel.
    peer.fail(QStringLiteral("command.closeConnections"), DomainError(QStringLiteral("KelvraEngine"), 9, QStringLiteral("busy")));
    try {
        await(commands->closeConnections());
        // Reached only if no error was thrown. ADD_FAILURE throws nothing in its usual setting, so
        // the catch below does not hide it.
        ADD_FAILURE() << "the scripted failure did not arrive";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("KelvraEngine"));
        EXPECT_EQ(error.code(), 9);
        EXPECT_EQ(error.description(), QStringLiteral("busy"));
    }
    // Lifts the scripted failure, after which the same client can repeat the command: one failed
    // call does not end its use.
    peer.succeed(QStringLiteral("command.closeConnections"));
    EXPECT_NO_THROW(await(commands->closeConnections()));

    // The object given here becomes the reply, which the client turns into a typed status by the
    // names of its members.
    peer.answer(QStringLiteral("command.getSystemProxyStatus"), { { "available", true }, { "enabled", true } });
    const ZovavuSystemProxyStatus proxy = await(commands->getSystemProxyStatus());
    EXPECT_TRUE(proxy.available);
    EXPECT_TRUE(proxy.enabled);

    const auto selects = peer.received(QStringLiteral("command.selectOutbound"));
    ASSERT_EQ(selects.size(), 1);
    // Parameters are recorded by name, so the test also fixes the names that the client sends.
    EXPECT_EQ(selects.first().params.value(QLatin1String("group")).toString(), QStringLiteral("proxy"));
    EXPECT_EQ(selects.first().params.value(QLatin1String("outbound")).toString(), QStringLiteral("nl-1"));
    EXPECT_EQ(peer.received(QStringLiteral("command.urlTest")).size(), 1);
    // Two, because the call that was answered with the scripted failure is recorded like the one
    // that succeeded.
    EXPECT_EQ(peer.received(QStringLiteral("command.closeConnections")).size(), 2);
}

TEST(ScriptedCommandPeerTest, HungMethodTimesOutAndStopEndsTheHost)
{
    ScriptedCommandPeer peer;
    peer.hang(QStringLiteral("appFilter.status"));
    try {
        // The peer accepts the request but gives no answer, so the error has to come from the
        // caller's own limit. The 200 milliseconds keep the test short.
        await(ExtensionChannel::request(QStringLiteral("appFilter.status"), {}, std::chrono::milliseconds(200)));
        ADD_FAILURE() << "a hung method answered";
    } catch (const TunnelError& error) {
        EXPECT_EQ(error.code(), TunnelError::timedOut);
    }

    peer.setTunnelStatus(TunnelStatus::connected);
    const QJsonObject status = await(ExtensionChannel::request(QStringLiteral("tunnel.status")));
    EXPECT_EQ(tunnelStatus(status.value(QLatin1String("status")).toInt()), TunnelStatus::connected);
    // The scripted host has no process of its own to report and says 0, where the tests with a
    // real host expect a positive number.
    EXPECT_EQ(status.value(QLatin1String("pid")).toInt(), 0);
    // The start time must be present as a JSON number. Its value depends on the clock and is not
    // compared.
    EXPECT_TRUE(status.value(QLatin1String("connectedAt")).isDouble());

    await(ExtensionChannel::request(QStringLiteral("tunnel.stop")));
    // The request is answered before the peer has necessarily stopped listening, hence the wait.
    // The socket file is checked after it, as it has to vanish with the listener.
    EXPECT_TRUE(waitUntil([&] { return !peer.isListening(); }));
    EXPECT_FALSE(QFile::exists(TunnelProtocol::socketPath()));
    EXPECT_EQ(peer.tunnelStatus(), TunnelStatus::disconnected);
    // A stop ends the listening, not the peer object: the same one can play a newly started host.
    peer.listen();
    EXPECT_TRUE(peer.isListening());
}

} // namespace
} // namespace kelvra::test

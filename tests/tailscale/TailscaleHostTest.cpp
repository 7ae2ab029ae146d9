// kelvra-system started for real with a configuration holding two tailscale endpoints, and
// tailscaled's local API faked on a Unix socket the test makes: status, the IPN bus, exit
// node, log-out, a refusal, the ping and a tailnet too large for one event, through the
// view models the pages use.

#include "ApplicationLibrary/tailscale/TailscaleEndpointView.h"
#include "ApplicationLibrary/tailscale/TailscalePingViewModel.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TailscaleStatusViewModel.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/storage/TailscaleSSHPreferences.h"
#include "Library/tunnel/ExtensionChannel.h"
#include "tests/support/TestSupport.h"
#include "tests/tailscale/TailscaleTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

QString stateOf(const TailscaleStatusViewModel& model, const QString& tag)
{
    const auto endpoint = model.endpoint(tag);
    return endpoint ? endpoint->backendState.text() : QStringLiteral("<none>");
}

QJsonObject jsonBody(const FixtureRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

QJsonObject daemonStatusFixture() { return QJsonDocument::fromJson(tailscaleFixture(QStringLiteral("status.json"))).object(); }

// kelvra-system served by a stand-in daemon whose status is `status`, and a page's model
// subscribed to it.
struct Tailnet {
    explicit Tailnet(const QJsonObject& status)
        : daemon(startTailscaledStandIn(socket, QJsonDocument(status).toJson(QJsonDocument::Compact)))
    {
        model.subscribe();
    }

    QString socket = fakeDaemonSocketPath();
    std::unique_ptr<FixtureServer> daemon;
    TailscaleHostFixture host { socket };
    TailscaleStatusViewModel model;
};

} // namespace

TEST(TailscaleWithTheHost, StatusFromNoStateToTheDaemonThenBusChangesCommandsAndARefusal)
{
    const QString socket = fakeDaemonSocketPath();
    TailscaleHostFixture host(socket);
    ASSERT_TRUE(host.started);
    TailscaleSSHPeerStore store;
    SharedPreferences::tailscaleSSHQuickConnectPeers.set({ QStringLiteral("nSsh1CNTRL"), QStringLiteral("nGone") });
    TailscaleStatusViewModel model;
    model.setPeerStore(&store);
    model.subscribe();

    // No daemon yet: both endpoints read "NoState", and the stream stays up.
    ASSERT_TRUE(waitUntil([&] { return model.endpoints().size() == 2; }, kHostWait));
    EXPECT_EQ(stateOf(model, QStringLiteral("ts-ep")), QStringLiteral("NoState"));
    EXPECT_EQ(stateOf(model, QStringLiteral("ts-second")), QStringLiteral("NoState"));
    EXPECT_TRUE(model.isSubscribed());

    auto daemon = startFakeDaemon(socket);
    ASSERT_TRUE(daemon->isListening());
    ASSERT_TRUE(waitUntil([&] { return stateOf(model, QStringLiteral("ts-ep")) == QLatin1String("Running"); }, kHostWait));
    EXPECT_EQ(stateOf(model, QStringLiteral("ts-second")), QStringLiteral("NoState"));
    const TailscaleEndpointData endpoint = *model.endpoint(QStringLiteral("ts-ep"));
    EXPECT_EQ(endpoint.networkName, QStringLiteral("alice@example.com"));
    EXPECT_EQ(endpoint.magicDNSSuffix, QStringLiteral("tail1234.ts.net"));
    ASSERT_TRUE(endpoint.self_.has_value());
    EXPECT_EQ(endpoint.self_->stableID, QStringLiteral("nSelf1CNTRL"));
    ASSERT_TRUE(endpoint.exitNode.has_value());
    EXPECT_EQ(endpoint.exitNode->hostName, QStringLiteral("exit-box"));
    EXPECT_FALSE(endpoint.keyAuth);
    QStringList layout;
    for (const auto& group : endpoint.userGroups) {
        QStringList hosts;
        for (const auto& member : group.peers) {
            hosts.append(member.hostName);
        }
        layout.append(group.loginName + QStringLiteral(": ") + hosts.join(QLatin1Char(',')));
    }
    EXPECT_EQ(layout, (QStringList { QStringLiteral("alice@example.com: exit-box,tablet,workstation"),
                          QStringLiteral("bob@example.com: build-server,old-laptop"), QStringLiteral("carol@other.example: friend-nas") }));

    // Exactly the online peers with host keys and an address, self included, in walk order.
    QStringList sshPeers;
    for (const auto& entry : store.sshPeers()) {
        sshPeers.append(entry.endpointTag + QLatin1Char('/') + entry.peerStableID + QLatin1Char('@') + entry.address);
    }
    EXPECT_EQ(sshPeers, (QStringList { QStringLiteral("ts-ep/nSelf1CNTRL@100.64.0.1"), QStringLiteral("ts-ep/nSsh1CNTRL@100.64.0.3"),
                            QStringLiteral("ts-ep/nShare1CNTRL@100.64.0.6") }));
    ASSERT_TRUE(waitUntil([&] { return !store.quickConnectPeerIDs().isEmpty(); }));
    ASSERT_EQ(store.quickConnectPeers().size(), 1);
    EXPECT_EQ(store.quickConnectPeers().first().hostName, QStringLiteral("build-server"));

    // A changed status reaches the open page once the bus says something changed.
    std::unique_ptr<QWidget> stack(showInStack(new TailscaleEndpointView(&model, QStringLiteral("ts-ep"))));
    const auto pageState = [&] {
        const auto labels = stack->findChildren<QLabel*>(QStringLiteral("kelvra.tailscale.endpoint.stateText"));
        for (QLabel* label : labels) {
            if (label->isVisibleTo(stack.get())) {
                return label->text();
            }
        }
        return QString();
    };
    EXPECT_EQ(pageState(), QStringLiteral("Running"));
    QByteArray changed = tailscaleFixture(QStringLiteral("status.json"));
    changed.replace("\"BackendState\": \"Running\"", "\"BackendState\": \"Starting\"");
    daemon->on("GET", statusPath, FixtureResponse::json(200, changed));
    ASSERT_TRUE(waitUntil([&] { return daemon->openStreams(busPath) == 1; }, kHostWait));
    EXPECT_EQ(daemon->push(busPath, "{\"State\":2}\n"), 1);
    ASSERT_TRUE(waitUntil([&] { return pageState() == QLatin1String("Starting"); }, kHostWait));

    // The exit node and the log-out reach the daemon as its API wants them.
    await(model.setExitNode(QStringLiteral("ts-ep"), QStringLiteral("nSsh1CNTRL")));
    await(model.setExitNode(QStringLiteral("ts-ep"), QString()));
    await(model.logout(QStringLiteral("ts-ep")));
    EXPECT_FALSE(model.alert().has_value()) << model.alert()->message.toStdString();
    const auto patches = daemon->requests(prefsPath);
    ASSERT_EQ(patches.size(), 2);
    EXPECT_EQ(patches[0].method, QByteArray("PATCH"));
    EXPECT_EQ(jsonBody(patches[0]), (QJsonObject { { "ExitNodeIDSet", true }, { "ExitNodeID", "nSsh1CNTRL" } }));
    EXPECT_EQ(jsonBody(patches[1]),
        (QJsonObject { { "ExitNodeIDSet", true }, { "ExitNodeID", "" }, { "ExitNodeIPSet", true }, { "ExitNodeIP", "" } }));
    EXPECT_EQ(patches[0].header("Host"), QByteArray("local-tailscaled.sock"));
    ASSERT_EQ(daemon->requests(logoutPath).size(), 1);
    EXPECT_EQ(daemon->requests(logoutPath).first().method, QByteArray("POST"));

    // The second endpoint is not served: its command fails without reaching the daemon.
    int alerts = 0;
    QObject::connect(&model, &BaseViewModel::alertChanged, [&] { alerts += model.alert() ? 1 : 0; });
    await(model.logout(QStringLiteral("ts-second")));
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_TRUE(model.alert()->message.contains(QStringLiteral("one node"))) << model.alert()->message.toStdString();
    EXPECT_EQ(daemon->requests(logoutPath).size(), 1);
    model.setAlert(std::nullopt);

    // A refusal: one alert with the daemon's words and who may ask.
    alerts = 0;
    daemon->on("POST", logoutPath, FixtureResponse::text(403, "logout access denied"));
    await(model.logout(QStringLiteral("ts-ep")));
    EXPECT_EQ(alerts, 1);
    ASSERT_TRUE(model.alert().has_value());
    EXPECT_TRUE(model.alert()->title.contains(QStringLiteral("logout"))) << model.alert()->title.toStdString();
    EXPECT_TRUE(model.alert()->message.startsWith(QStringLiteral("logout access denied"))) << model.alert()->message.toStdString();
    EXPECT_TRUE(model.alert()->message.contains(QStringLiteral("root or to its operator")));

    model.close();
    EXPECT_TRUE(model.endpoints().isEmpty());
    EXPECT_TRUE(store.sshPeers().isEmpty());
    EXPECT_TRUE(store.quickConnectPeerIDs().isEmpty());
    // Closing the subscription ends the bus watch in kelvra-system.
    EXPECT_TRUE(waitUntil([&] { return daemon->openStreams(busPath) == 0; }, kHostWait));
}

TEST(TailscaleWithTheHost, PingRepliesDirectRelayedAndFailedThenStopWhileStartingLeavesNoPing)
{
    const QString socket = fakeDaemonSocketPath();
    TailscaleHostFixture host(socket);
    ASSERT_TRUE(host.started);
    auto daemon = startFakeDaemon(socket);
    daemon->on("POST", pingPath,
        QList<FixtureResponse> { FixtureResponse::json(200, R"({"IP":"100.64.0.3","LatencySeconds":0.0123,"Endpoint":"192.0.2.7:41641"})"),
            FixtureResponse::json(200, R"({"IP":"100.64.0.3","LatencySeconds":0.0456,"DERPRegionID":4,"DERPRegionCode":"fra"})"),
            FixtureResponse::json(200, R"({"IP":"100.64.0.3","Err":"ping timed out"})") });

    TailscalePingViewModel ping;
    QList<ZovavuTailscalePingResult> seen;
    QObject::connect(&ping, &TailscalePingViewModel::changed, [&] {
        if (ping.hasResult() || !ping.pingError().isEmpty()) {
            ZovavuTailscalePingResult now { ping.latencyMs(), ping.isDirect(), ping.derpRegionCode(), ping.endpoint(), ping.pingError() };
            if (seen.isEmpty() || !(seen.last() == now)) {
                seen.append(now);
            }
        }
    });
    ping.start(QStringLiteral("ts-ep"), QStringLiteral("100.64.0.3"));
    ASSERT_TRUE(waitUntil([&] { return !ping.pingError().isEmpty(); }, kHostWait));
    ping.stop();
    ASSERT_GE(seen.size(), 3);
    EXPECT_DOUBLE_EQ(seen[0].latencyMs, 12.3);
    EXPECT_TRUE(seen[0].isDirect);
    EXPECT_EQ(seen[0].endpoint, QStringLiteral("192.0.2.7:41641"));
    EXPECT_DOUBLE_EQ(seen[1].latencyMs, 45.6);
    EXPECT_FALSE(seen[1].isDirect);
    EXPECT_EQ(seen[1].derpRegionCode, QStringLiteral("fra"));
    EXPECT_EQ(seen[2].error, QStringLiteral("ping timed out"));
    // The failed reply leaves the last good values and the history.
    EXPECT_DOUBLE_EQ(ping.latencyMs(), 45.6);
    EXPECT_EQ(ping.latencyHistory(), (QList<double> { 12.3, 45.6 }));
    const auto sent = daemon->requests(pingPath);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.first().query, QStringLiteral("ip=100.64.0.3&type=disco"));

    // Stopped before the host answered the start: the late ping is closed at once, so the
    // daemon sees no ping after the one its start may have sent. A ping left running would
    // send its next within three of its one-second rounds.
    const int before = daemon->count(pingPath);
    ping.start(QStringLiteral("ts-ep"), QStringLiteral("100.64.0.3"));
    ping.stop();
    EXPECT_FALSE(ping.isRunning());
    EXPECT_FALSE(waitUntil([&] { return daemon->count(pingPath) > before + 1; }, std::chrono::milliseconds(3500)));
    EXPECT_LE(daemon->count(pingPath), before + 1);
}

TEST(TailscaleWithTheHost, ATailnetOfThirtyThousandPeersReachesThePageWholeAndTheHostStays)
{
    // Each peer as tailscaled describes one, with a 40-character host name: about 400 bytes
    // of the host's event each, three times what one event may carry.
    constexpr int kPeers = 30000;
    QJsonObject status = daemonStatusFixture();
    QJsonObject peers;
    for (int i = 0; i < kPeers; ++i) {
        const QString host = QStringLiteral("host-%1").arg(i, 5, 10, QLatin1Char('0')).leftJustified(40, QLatin1Char('x'));
        const QString key = QStringLiteral("nodekey:%1").arg(i + 100);
        peers.insert(key, QJsonObject { { "ID", QStringLiteral("n%1CNTRL").arg(i) }, { "PublicKey", key }, { "HostName", host },
                              { "DNSName", host + QStringLiteral(".tail1234.ts.net.") }, { "OS", "linux" }, { "UserID", 1001 + i % 3 },
                              { "TailscaleIPs", QJsonArray { QStringLiteral("100.64.%1.%2").arg(i / 250).arg(i % 250 + 1) } },
                              { "Online", i % 2 == 0 }, { "KeyExpiry", "2099-01-01T00:00:00Z" } });
    }
    status.insert(QStringLiteral("Peer"), peers);
    Tailnet tailnet(status);
    ASSERT_TRUE(tailnet.host.started);
    TailscaleStatusViewModel& model = tailnet.model;
    const auto peerCount = [&] {
        const auto endpoint = model.endpoint(QStringLiteral("ts-ep"));
        qsizetype count = 0;
        for (const auto& group : endpoint ? endpoint->userGroups : QList<ZovavuTailscaleUserGroup>()) {
            count += group.peers.size();
        }
        return count;
    };
    // The node itself is listed with its user's peers. Read, split, sent and put back
    // together, thirty thousand peers take their time under a sanitizer.
    EXPECT_TRUE(waitUntil([&] { return peerCount() == kPeers + 1; }, 4 * kHostWait)) << peerCount() << " peers arrived";
    EXPECT_TRUE(model.isSubscribed());
    EXPECT_FALSE(model.alert().has_value()) << model.alert()->message.toStdString();
    EXPECT_TRUE(await(ExtensionChannel::request(QStringLiteral("tunnel.status"))).contains(QLatin1String("pid")));
    model.close();
}

TEST(TailscaleWithTheHost, APeerTooLargeForAnyEventEndsThatSubscriptionWithAnAlertAndTheHostStays)
{
    QJsonObject status = daemonStatusFixture();
    QJsonObject peers = status.value(QLatin1String("Peer")).toObject();
    QJsonObject large = peers.begin()->toObject();
    large.insert(QStringLiteral("HostName"), QString(5 * 1024 * 1024, QLatin1Char('h')));
    peers.insert(peers.begin().key(), large);
    status.insert(QStringLiteral("Peer"), peers);
    Tailnet tailnet(status);
    ASSERT_TRUE(tailnet.host.started);
    TailscaleStatusViewModel& model = tailnet.model;
    ASSERT_TRUE(waitUntil([&] { return model.alert().has_value(); }, kHostWait));
    EXPECT_TRUE(model.alert()->message.contains(QStringLiteral("too large"))) << model.alert()->message.toStdString();
    EXPECT_FALSE(model.isSubscribed());
    EXPECT_TRUE(await(ExtensionChannel::request(QStringLiteral("tunnel.status"))).contains(QLatin1String("pid")));
}

// On-demand connection acted on by the real kelvra-system: a NetworkManager stand-in on a
// bus of the test's own, whose primary connection the test changes, and the tunnel started
// and stopped by the host's decisions, each one journal line; also by a host that the
// session started at login, without the application.

#include "ApplicationLibrary/settings/OnDemandLoginStart.h"
#include "ApplicationLibrary/settings/OnDemandRulesViewModel.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/OnDemandPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "standins/NetworkManagerStandIn.h"
#include "tests/support/TestSupport.h"
#include "tests/tunnel/TunnelTestSupport.h"

#include <QProcess>

namespace kelvra::test {
namespace {

constexpr std::chrono::seconds kHostWait(15);

const QString kConfiguration = QStringLiteral(R"({"log":{"level":"info"},"outbounds":[{"type":"direct","tag":"direct"}]})");

NetworkFacts wifi(const QString& ssid) { return { NetworkInterfaceKind::wifi, ssid, {}, {} }; }
NetworkFacts ethernet() { return { NetworkInterfaceKind::ethernet, {}, {}, {} }; }

OnDemandRule connectOnWifi(const QString& ssid)
{
    OnDemandRule rule;
    rule.action = OnDemandRuleAction::connect;
    rule.interfaceTypeMatch = OnDemandRuleInterfaceType::wifi;
    rule.ssidMatch = { ssid };
    return rule;
}

OnDemandRule disconnectOnEthernet()
{
    OnDemandRule rule;
    rule.action = OnDemandRuleAction::disconnect;
    rule.interfaceTypeMatch = OnDemandRuleInterfaceType::ethernet;
    return rule;
}

QStringList decisionLines()
{
    QStringList lines;
    for (const QString& line : KelvraTunnelStateStore::shared().journalLines()) {
        if (line.contains(QLatin1String("] on_demand"))) {
            // The text after the time and the "[extension]" mark.
            lines.append(line.section(QStringLiteral("] "), 1));
        }
    }
    return lines;
}

class OnDemandHostTest : public TunnelTest {
protected:
    void SetUp() override
    {
        TunnelTest::SetUp();
        ASSERT_TRUE(networkManager.isRunning()) << networkManager.failure().toStdString();
        qputenv("KELVRA_NETWORKMANAGER_BUS", networkManager.busAddress().toUtf8());
        SharedPreferences::resetOnDemandRules();
        selectProfile(kConfiguration);
    }

    // The user's start, and the host's first decision on the network of the moment.
    void startByUser(int decisions)
    {
        await(tunnel.connect({}));
        ASSERT_EQ(tunnel.status(), TunnelStatus::connected);
        ASSERT_TRUE(waitUntil([&] { return decisionLines().size() == decisions; }, kHostWait)) << decisionLines().join(QLatin1Char('\n')).toStdString();
    }

    // The first line the host journals after the first `before` ones (the journal reaches
    // its file a little after the host wrote it).
    static QString lineAfter(qsizetype before)
    {
        if (!waitUntil([&] { return decisionLines().size() > before; }, kHostWait)) {
            ADD_FAILURE() << "no line after " << before;
            return {};
        }
        return decisionLines().at(before);
    }

    // Moves to `network` and returns the host's next decision line.
    QString moveTo(const std::optional<NetworkFacts>& network)
    {
        const qsizetype before = decisionLines().size();
        networkManager.setPrimary(network);
        return lineAfter(before);
    }

    bool statusBecomes(TunnelStatus status) { return waitUntil([&] { return tunnel.status() == status; }, kHostWait); }

    NetworkManagerStandIn networkManager;
    ExtensionEnvironments environments;
    ExtensionTunnelControl tunnel { environments };
};

} // namespace

TEST_F(OnDemandHostTest, AnSSIDRuleStartsTheTunnelAndAnEthernetRuleStopsIt)
{
    networkManager.setPrimary(wifi(QStringLiteral("Caf\u00E9 Luna")));
    SharedPreferences::onDemandEnabled.set(true);
    SharedPreferences::onDemandRules.set({ connectOnWifi(QStringLiteral("Office")), disconnectOnEthernet() });

    startByUser(1);
    EXPECT_EQ(decisionLines().first(), QStringLiteral("on_demand_decision trigger=started rule=none interface=wifi result=unchanged"));
    EXPECT_TRUE(tunnel.onDemandActive());

    EXPECT_EQ(moveTo(ethernet()), QStringLiteral("on_demand_decision trigger=network rule=2 action=disconnect interface=ethernet result=stopped"));
    ASSERT_TRUE(statusBecomes(TunnelStatus::disconnected));
    // The host stays, waiting for the next decision.
    EXPECT_TRUE(hostAnswers());
    EXPECT_TRUE(tunnel.onDemandActive());

    EXPECT_EQ(moveTo(wifi(QStringLiteral("Office"))),
        QStringLiteral("on_demand_decision trigger=network rule=1 action=connect interface=wifi ssid=Office result=started"));
    ASSERT_TRUE(statusBecomes(TunnelStatus::connected));

    // Offline decides nothing; a network no rule names changes nothing.
    networkManager.setPrimary(std::nullopt);
    EXPECT_EQ(moveTo(wifi(QStringLiteral("Caf\u00E9 Luna"))), QStringLiteral("on_demand_decision trigger=network rule=none interface=wifi result=unchanged"));
    EXPECT_EQ(tunnel.status(), TunnelStatus::connected);

    // The user's stop ends the host, and with it on-demand, until the user starts again.
    await(tunnel.stop());
    EXPECT_TRUE(hostGone());
    EXPECT_FALSE(tunnel.onDemandActive());
}

TEST_F(OnDemandHostTest, WithOnDemandOffNothingMovesAndTurningItOnActsAtOnce)
{
    networkManager.setPrimary(wifi(QStringLiteral("Home")));
    SharedPreferences::onDemandRules.set({ connectOnWifi(QStringLiteral("Office")), disconnectOnEthernet() });

    startByUser(0);
    networkManager.setPrimary(ethernet());
    networkManager.setPrimary(wifi(QStringLiteral("Office")));
    networkManager.setPrimary(ethernet());
    // A host that is off never looks at the network: the stand-in answered no read.
    ASSERT_TRUE(hostAnswers());
    EXPECT_EQ(networkManager.reads(), 0);
    EXPECT_EQ(tunnel.status(), TunnelStatus::connected);
    EXPECT_FALSE(tunnel.onDemandActive());
    EXPECT_TRUE(decisionLines().isEmpty());

    // Turned on through the page: the rules meet the ethernet network of the moment.
    OnDemandRulesViewModel page(tunnel);
    await(page.loadSettings());
    await(page.saveMode(OnDemandRulesViewModel::Mode::enabled));
    ASSERT_TRUE(statusBecomes(TunnelStatus::disconnected));
    // The page's switches are journalled first, then the decision.
    EXPECT_EQ(lineAfter(1), QStringLiteral("on_demand_decision trigger=settings rule=2 action=disconnect interface=ethernet result=stopped"));
    EXPECT_FALSE(page.hasAlert());

    // Always on, chosen while the host waits without a tunnel, starts it at once...
    await(page.saveMode(OnDemandRulesViewModel::Mode::alwaysOn));
    ASSERT_TRUE(statusBecomes(TunnelStatus::connected));
    EXPECT_EQ(lineAfter(3), QStringLiteral("on_demand_decision trigger=settings mode=alwaysOn action=connect result=started"));
    // ...and keeps it up where a rule would stop it.
    EXPECT_EQ(moveTo(wifi(QStringLiteral("Home"))), QStringLiteral("on_demand_decision trigger=network mode=alwaysOn action=connect result=unchanged"));
    EXPECT_EQ(moveTo(ethernet()), QStringLiteral("on_demand_decision trigger=network mode=alwaysOn action=connect result=unchanged"));

    // Off again: the tunnel stays as it is, and a host without a tunnel would end.
    await(page.saveMode(OnDemandRulesViewModel::Mode::disabled));
    EXPECT_FALSE(tunnel.onDemandActive());
    EXPECT_EQ(tunnel.status(), TunnelStatus::connected);
}

TEST_F(OnDemandHostTest, AUsersStartHoldsAgainstADisconnectRuleUntilTheNetworkChanges)
{
    networkManager.setPrimary(ethernet());
    SharedPreferences::onDemandEnabled.set(true);
    SharedPreferences::onDemandRules.set({ disconnectOnEthernet() });

    startByUser(1);
    EXPECT_EQ(decisionLines().first(), QStringLiteral("on_demand_decision trigger=started rule=1 action=disconnect interface=ethernet result=held"));
    EXPECT_EQ(tunnel.status(), TunnelStatus::connected);

    EXPECT_EQ(moveTo(wifi(QStringLiteral("Home"))), QStringLiteral("on_demand_decision trigger=network rule=none interface=wifi result=unchanged"));
    EXPECT_EQ(moveTo(ethernet()), QStringLiteral("on_demand_decision trigger=network rule=1 action=disconnect interface=ethernet result=stopped"));
    ASSERT_TRUE(statusBecomes(TunnelStatus::disconnected));

    // On-demand turned off while the host waits without a tunnel: the host ends.
    OnDemandRulesViewModel page(tunnel);
    await(page.loadSettings());
    await(page.saveMode(OnDemandRulesViewModel::Mode::disabled));
    EXPECT_TRUE(hostGone());
}

TEST_F(OnDemandHostTest, AHostThatReachesNoBusAtAllStillHoldsTheUsersStart)
{
    // Nothing listens at this address, so the host knows the network is unknown as soon as it
    // looks, before its first decision is asked for.
    const QString bus = QStringLiteral("unix:path=%1/no-bus").arg(home());
    qputenv("KELVRA_NETWORKMANAGER_BUS", bus.toUtf8());
    SharedPreferences::onDemandEnabled.set(true);
    OnDemandRule anyNetwork;
    anyNetwork.action = OnDemandRuleAction::disconnect;
    SharedPreferences::onDemandRules.set({ anyNetwork });

    startByUser(2);
    EXPECT_EQ(decisionLines(), (QStringList { QStringLiteral("on_demand_unavailable reason=networkmanager_missing bus=%1").arg(bus),
                                   QStringLiteral("on_demand_decision trigger=started rule=1 action=disconnect network=any result=held") }));
}

TEST_F(OnDemandHostTest, AHostTheSessionStartsAtLoginActsOnTheRulesWithoutTheApplication)
{
    networkManager.setPrimary(wifi(QStringLiteral("Office")));
    SharedPreferences::onDemandEnabled.set(true);
    SharedPreferences::onDemandRules.set({ connectOnWifi(QStringLiteral("Office")), disconnectOnEthernet() });
    // The user connected in an earlier session, which installed the tunnel's configuration.
    await(ExtensionProfile::install());

    // What the page installs while on-demand is on, started the way a desktop starts it; the
    // launcher's output pipe closes behind it, as a session's log may.
    OnDemandLoginStart::install(OnDemandLoginStart::Kind::autostartEntry, kelvraSystemProgram());
    QProcess launcher;
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    launcher.start(QStringLiteral("gio"), { QStringLiteral("launch"), OnDemandLoginStart::entryPath() });
    ASSERT_TRUE(launcher.waitForFinished(30000));
    ASSERT_EQ(launcher.exitCode(), 0) << launcher.readAll().toStdString();

    EXPECT_EQ(lineAfter(0), QStringLiteral("on_demand_decision trigger=login rule=1 action=connect interface=wifi ssid=Office result=started"));
    // The application, opened later, finds the tunnel up and the host acting on the rules.
    await(tunnel.reload());
    ASSERT_TRUE(statusBecomes(TunnelStatus::connected));
    EXPECT_TRUE(tunnel.onDemandActive());
    EXPECT_EQ(moveTo(ethernet()), QStringLiteral("on_demand_decision trigger=network rule=2 action=disconnect interface=ethernet result=stopped"));
    ASSERT_TRUE(statusBecomes(TunnelStatus::disconnected));
    EXPECT_TRUE(hostAnswers()) << "it waits for the next decision";
}

TEST_F(OnDemandHostTest, WithOnDemandOffAHostStartedAtLoginEndsAtOnce)
{
    networkManager.setPrimary(wifi(QStringLiteral("Office")));
    SharedPreferences::onDemandRules.set({ connectOnWifi(QStringLiteral("Office")) });
    QProcess host;
    host.start(kelvraSystemProgram(), { OnDemandLoginStart::hostSwitch });
    ASSERT_TRUE(host.waitForFinished(kHostWait.count() * 1000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
    EXPECT_TRUE(decisionLines().isEmpty());
    EXPECT_EQ(networkManager.reads(), 0) << "a host that is off never looks at the network";
}

TEST_F(OnDemandHostTest, WithoutNetworkManagerTheHostSaysSoOnceAndRulesWithoutConditionsStillDecide)
{
    qputenv("KELVRA_NETWORKMANAGER_BUS", "session");
    SharedPreferences::onDemandEnabled.set(true);
    OnDemandRule anyNetwork;
    anyNetwork.action = OnDemandRuleAction::disconnect;
    SharedPreferences::onDemandRules.set({ connectOnWifi(QStringLiteral("Office")), anyNetwork });

    startByUser(2);
    EXPECT_EQ(decisionLines(), (QStringList { QStringLiteral("on_demand_unavailable reason=networkmanager_missing bus=session"),
                                   QStringLiteral("on_demand_decision trigger=started rule=2 action=disconnect network=any result=held") }));
    await(tunnel.updateOnDemandRules(true, false));
    ASSERT_TRUE(statusBecomes(TunnelStatus::disconnected));
    EXPECT_EQ(lineAfter(2), QStringLiteral("on_demand enabled=true alwaysOn=false stored_alwaysOn=false stored_onDemandEnabled=true rules=2"));
    EXPECT_EQ(lineAfter(3), QStringLiteral("on_demand_decision trigger=settings rule=2 action=disconnect network=any result=stopped"));
    // Said once: the second look at the missing service adds no line.
    EXPECT_EQ(decisionLines().count(QStringLiteral("on_demand_unavailable reason=networkmanager_missing bus=session")), 1);
}

TEST_F(OnDemandHostTest, ANetworkManagerThatAnswersInOtherTypesAndHugeValuesLeavesTheHostDecidingAndAnswering)
{
    QStringList manyDomains;
    for (int i = 0; i < 200000; ++i) {
        manyDomains.append(QStringLiteral("d%1.example").arg(i));
    }
    using Object = NetworkManagerStandIn::Object;
    networkManager.setPrimary(NetworkFacts { NetworkInterfaceKind::wifi, QStringLiteral("Office"), {}, { QStringLiteral("10.0.0.53") } },
        { { Object::ip6Config, QStringLiteral("Nameservers"), QVariantMap { { QStringLiteral("address"), QStringLiteral("2001:db8::53") } } },
            { Object::ip4Config, QStringLiteral("Domains"), manyDomains } });
    SharedPreferences::onDemandEnabled.set(true);
    OnDemandRule rule = connectOnWifi(QStringLiteral("Office"));
    rule.interfaceTypeMatch = OnDemandRuleInterfaceType::any;
    rule.dnsSearchDomainMatch = { QStringLiteral("d3.example") };
    rule.dnsServerAddressMatch = { QStringLiteral("10.0.0.53") };
    SharedPreferences::onDemandRules.set({ rule });

    startByUser(1);
    EXPECT_EQ(decisionLines().first(),
        QStringLiteral("on_demand_decision trigger=started rule=1 action=connect ssid=Office dns_domain=d3.example dns_server=10.0.0.53 result=unchanged"));
    EXPECT_TRUE(hostAnswers());
}

} // namespace kelvra::test

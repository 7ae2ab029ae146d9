// Where the network tests go and which outbound they may take: the routing flag, the local
// section following the tunnel's status (a run in the application left alone), the remote
// section following the command channel's connection, the switch between the two when a
// remote engine is controlled, and the picker's list of a scripted engine, rendered for a
// person to see.

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/tools/NetworkQualityViewModel.h"
#include "ApplicationLibrary/tools/OutboundPickerView.h"
#include "Library/storage/RemoteServer.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TestsThroughService.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "tests/foundation/LanguageScope.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/TestSupport.h"
#include "tests/tools/ToolTestBase.h"
#include "tests/tools/ToolsTestSupport.h"

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// A remote engine nobody answers for: a loopback port that was free a moment ago.
RemoteServer unreachableServer()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    RemoteServer server;
    server.id = 7;
    server.name = QStringLiteral("Box");
    server.url = RemoteServer::validateURL(QStringLiteral("127.0.0.1:%1").arg(port));
    server.secret = QStringLiteral("s");
    return server;
}

// A run inside the scripted host: its start is answered, and the session stays open.
void startRunThroughTheHost(NetworkQualityViewModel& model, ScriptedCommandPeer& peer)
{
    model.setConfigURL(QStringLiteral("http://127.0.0.1:9/config"));
    const int before = int(peer.received(QStringLiteral("command.startNetworkQualityTest")).size());
    model.beginTest(true);
    ASSERT_TRUE(peer.waitForRequest(QStringLiteral("command.startNetworkQualityTest"), before + 1));
    settle();
    ASSERT_TRUE(model.isRunning());
}

void loadProfileAt(ExtensionEnvironments& environments, ScriptedCommandPeer& peer, TunnelStatus status)
{
    peer.setTunnelStatus(status);
    await(ExtensionProfile::install());
    await(environments.reload());
    ASSERT_NE(environments.extensionProfile(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return environments.extensionProfile()->status() == status; }));
}

// Whether `label`, as drawn, has a pixel close to `color` (its glyphs, not just its palette).
bool drawsIn(QLabel* label, const QColor& color)
{
    const QImage image = label->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) + std::abs(pixel.blue() - color.blue()) < 48) {
                return true;
            }
        }
    }
    return false;
}

QWidget* linkOf(QWidget* row) { return row->findChild<QWidget*>(QStringLiteral("kelvra.outboundLink")); }

// A page's outbound row over a scripted host whose tunnel is connected.
class OutboundRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadProfileAt(environments, peer, TunnelStatus::connected);
        row.reset(toolOutboundRow(&environments, &model, QStringLiteral("row")));
        row->show();
    }

    ScriptedCommandPeer peer;
    ExtensionEnvironments environments;
    NetworkQualityViewModel model { &environments.commandTarget() };
    std::unique_ptr<QWidget> row;
};

} // namespace

TEST(TestsThroughService, AControlledRemoteServerOrACarryingTunnel)
{
    ScriptedCommandPeer peer;
    ExtensionEnvironments environments;
    EXPECT_FALSE(testsThroughService(environments)) << "no profile, no remote server";
    environments.selectRemoteServer(unreachableServer());
    EXPECT_TRUE(testsThroughService(environments)) << "a controlled remote server, even before its channel connects";
    environments.selectLocalDevice();

    const struct {
        TunnelStatus status;
        bool through;
    } cases[] = {
        { TunnelStatus::connected, true },
        { TunnelStatus::reasserting, true },
        { TunnelStatus::connecting, false },
        { TunnelStatus::disconnecting, false },
        { TunnelStatus::disconnected, false },
    };
    // In the order a watched tunnel can go through them.
    loadProfileAt(environments, peer, TunnelStatus::connected);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        peer.setTunnelStatus(c.status);
        ASSERT_TRUE(waitUntil([&] { return environments.extensionProfile()->status() == c.status; }));
        EXPECT_EQ(testsThroughService(environments), c.through);
        environments.selectRemoteServer(unreachableServer());
        EXPECT_TRUE(testsThroughService(environments));
        environments.selectLocalDevice();
    }
}

TEST_F(OutboundRowTest, TheLocalSectionFollowsTheTunnelStatus)
{
    auto* section = row->findChild<ToolOutboundSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->rowShown());
    EXPECT_TRUE(linkOf(row.get())->isVisible());

    // Reasserting keeps the row, the choice and the run.
    model.setSelectedOutbound(QStringLiteral("proxy"));
    startRunThroughTheHost(model, peer);
    peer.setTunnelStatus(TunnelStatus::reasserting);
    ASSERT_TRUE(waitUntil([&] { return environments.extensionProfile()->status() == TunnelStatus::reasserting; }));
    settle();
    EXPECT_TRUE(linkOf(row.get())->isVisible());
    EXPECT_TRUE(model.isRunning());
    EXPECT_EQ(model.selectedOutbound(), QStringLiteral("proxy"));

    // Disconnecting takes the row away, ends the run and goes back to "Default".
    const int connections = peer.connectionCount();
    peer.setTunnelStatus(TunnelStatus::disconnecting);
    ASSERT_TRUE(waitUntil([&] { return !section->rowShown(); }));
    EXPECT_FALSE(linkOf(row.get())->isVisible());
    EXPECT_FALSE(model.isRunning());
    EXPECT_EQ(model.selectedOutbound(), QString());
    EXPECT_TRUE(waitUntil([&] { return peer.connectionCount() == connections - 1; })) << "the test's session is closed";
}

TEST_F(OutboundRowTest, ARunInTheApplicationGoesOnWhateverTheTunnelDoes)
{
    // The large download never answers, so the run goes on until something stops it.
    QualityFixture quality;
    FixtureResponse hang;
    hang.hang = true;
    quality.server.on("GET", QStringLiteral("/large"), hang);
    model.setConfigURL(quality.configURL());

    // Start Test pressed while the tunnel reconnects: the run goes in the application.
    peer.setTunnelStatus(TunnelStatus::disconnecting);
    ASSERT_TRUE(waitUntil([&] { return environments.extensionProfile()->status() == TunnelStatus::disconnecting; }));
    model.beginTest(false);
    ASSERT_TRUE(waitUntil([&] { return model.phase() == ZovavuNetworkQualityPhaseDownload; }, std::chrono::seconds(20)));

    // The reconnect goes on and ends, the tunnel drops again, another engine is controlled:
    // none of them is the engine this run uses.
    for (const TunnelStatus status : { TunnelStatus::disconnected, TunnelStatus::connecting, TunnelStatus::connected,
             TunnelStatus::disconnecting, TunnelStatus::disconnected }) {
        SCOPED_TRACE(int(status));
        peer.setTunnelStatus(status);
        ASSERT_TRUE(waitUntil([&] { return environments.extensionProfile()->status() == status; }));
        EXPECT_TRUE(model.isRunning());
    }
    environments.selectRemoteServer(unreachableServer());
    settle();
    EXPECT_TRUE(model.isRunning());
    EXPECT_EQ(model.phase(), ZovavuNetworkQualityPhaseDownload);
    model.cancelTest();
}

TEST(RemoteOutboundSection, FollowsAScriptedPeersConnection)
{
    ScriptedCommandPeer peer;
    CommandClient client({ CommandClient::ConnectionType::status }, 10);
    NetworkQualityViewModel model;
    RemoteToolOutboundSection section(&client, &model);
    section.show();
    EXPECT_FALSE(section.rowShown()) << "not connected yet";
    EXPECT_FALSE(linkOf(&section)->isVisible());

    client.connect();
    ASSERT_TRUE(waitUntil([&] { return section.rowShown(); }));
    EXPECT_TRUE(linkOf(&section)->isVisible());
    model.setSelectedOutbound(QStringLiteral("proxy"));
    startRunThroughTheHost(model, peer);

    // The engine goes away: the row goes, the run ends and the choice is "Default" again.
    peer.close();
    ASSERT_TRUE(waitUntil([&] { return !section.rowShown(); }));
    EXPECT_FALSE(linkOf(&section)->isVisible());
    EXPECT_FALSE(model.isRunning());
    EXPECT_EQ(model.selectedOutbound(), QString());

    // It comes back: so does the row, with nothing chosen.
    peer.listen();
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return section.rowShown(); }));
    EXPECT_TRUE(linkOf(&section)->isVisible());
    EXPECT_EQ(model.selectedOutbound(), QString());
}

TEST_F(OutboundRowTest, ControllingARemoteServerSwapsTheSectionAndReleasesTheChoice)
{
    ASSERT_NE(row->findChild<ToolOutboundSection*>(), nullptr);
    model.setSelectedOutbound(QStringLiteral("proxy"));
    startRunThroughTheHost(model, peer);

    // The remote section takes the place of the local one, whatever the local tunnel does; a
    // run and a choice made for this device's engine end.
    const RemoteServer remote = unreachableServer();
    environments.selectRemoteServer(remote);
    settle();
    EXPECT_EQ(row->findChild<ToolOutboundSection*>(), nullptr);
    auto* section = row->findChild<RemoteToolOutboundSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(row->isVisible());
    EXPECT_FALSE(section->rowShown()) << "its channel does not answer";
    EXPECT_FALSE(model.isRunning());
    EXPECT_EQ(model.selectedOutbound(), QString());

    // The picker's own client reaches the engine the model's window controls too.
    {
        OutboundPickerView picker(&model);
        EXPECT_EQ(picker.commandClient()->remoteServer(), std::optional<RemoteServer>(remote));
    }

    environments.selectLocalDevice();
    settle();
    EXPECT_EQ(row->findChild<RemoteToolOutboundSection*>(), nullptr);
    ASSERT_NE(row->findChild<ToolOutboundSection*>(), nullptr);
    EXPECT_TRUE(row->findChild<ToolOutboundSection*>()->rowShown());
    OutboundPickerView picker(&model);
    EXPECT_FALSE(picker.commandClient()->remoteServer().has_value());
}

TEST(OutboundPicker, ListsTheScriptedEnginesOutboundsAndMarksTheChoice)
{
    ScriptedCommandPeer peer;
    const qint64 tested = QDateTime::currentMSecsSinceEpoch();
    peer.sendOutbounds({ { QStringLiteral("direct"), QStringLiteral("direct"), 0, 0 },
        { QStringLiteral("proxy-hk"), QStringLiteral("vless"), tested, 120 },
        { QStringLiteral("proxy-jp"), QStringLiteral("vless"), tested, 900 },
        { QStringLiteral("proxy-us"), QStringLiteral("shadowsocks"), tested, 1600 } });
    const auto tagsOf = [](QWidget* picker) {
        QStringList tags;
        for (auto* row : picker->findChildren<AccentPlainButton*>(QStringLiteral("kelvra.outboundPicker.row"))) {
            tags.append(row->accessibleName());
        }
        return tags;
    };
    for (const QString& language : LanguageScope::renderLanguages()) {
        SCOPED_TRACE(language.toStdString());
        LanguageScope scope(language);
        NetworkQualityViewModel model;
        auto* picker = new OutboundPickerView(&model);
        std::unique_ptr<QWidget> stack(showInStack(new QWidget, QSize(420, 360)));
        auto* nav = qobject_cast<NavigationStackCompat*>(stack.get());
        ASSERT_NE(nav, nullptr);
        nav->push(picker);
        ASSERT_TRUE(waitUntil([&] { return tagsOf(picker).size() == 4; }));
        settle();
        EXPECT_EQ(tagsOf(picker), (QStringList { QStringLiteral("direct"), QStringLiteral("proxy-hk"), QStringLiteral("proxy-jp"), QStringLiteral("proxy-us") }));
        const QList<QLabel*> delays = picker->findChildren<QLabel*>(QStringLiteral("kelvra.outboundPicker.delay"));
        ASSERT_EQ(delays.size(), 3) << "an untested outbound shows no delay";
        EXPECT_TRUE(drawsIn(delays[0], KelvraColors::success()));
        EXPECT_TRUE(drawsIn(delays[1], KelvraColors::warning()));
        EXPECT_TRUE(drawsIn(delays[2], KelvraColors::caution()));
        savePicture(stack.get(), QStringLiteral("outbound-picker-list-%1").arg(language));

        picker->searchField()->setText(QStringLiteral("JP"));
        settle();
        EXPECT_EQ(tagsOf(picker), QStringList { QStringLiteral("proxy-jp") });
        savePicture(stack.get(), QStringLiteral("outbound-picker-search-%1").arg(language));

        picker->searchField()->clear();
        model.setSelectedOutbound(QStringLiteral("proxy-hk"));
        settle();
        const auto rows = picker->findChildren<AccentPlainButton*>(QStringLiteral("kelvra.outboundPicker.row"));
        QStringList marked;
        for (auto* row : rows) {
            if (row->findChild<QLabel*>(QStringLiteral("kelvra.outboundPicker.checkmark"))) {
                marked.append(row->accessibleName());
            }
        }
        EXPECT_EQ(marked, QStringList { QStringLiteral("proxy-hk") });
        savePicture(stack.get(), QStringLiteral("outbound-picker-selection-%1").arg(language));
    }
}

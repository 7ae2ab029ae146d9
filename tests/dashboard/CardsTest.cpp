// The live cards fed by the scripted command-channel peer, the remote dashboard, the
// routing mode card and the system proxy card.

#include "ApplicationLibrary/dashboard/ClashModeCard.h"
#include "ApplicationLibrary/dashboard/ClashModeTabBar.h"
#include "ApplicationLibrary/dashboard/ConnectionsCard.h"
#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardCardGrid.h"
#include "ApplicationLibrary/dashboard/DashboardCardLine.h"
#include "ApplicationLibrary/dashboard/HTTPProxyCard.h"
#include "ApplicationLibrary/dashboard/RemoteDashboardView.h"
#include "ApplicationLibrary/dashboard/SelectorField.h"
#include "ApplicationLibrary/dashboard/StatusCard.h"
#include "ApplicationLibrary/dashboard/TrafficCard.h"
#include "ApplicationLibrary/dashboard/UploadTrafficCard.h"
#include "ApplicationLibrary/engine/TrafficLineChart.h"
#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "Library/core/DomainError.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/tunnel/CommandClient.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

using C = DashboardCard;

// The figures are fixed so that cards can be compared with exact text. A goroutine count of 0
// tells a real zero from the dots, and 12345 is large enough for a thousands separator to show.
// Only the traffic flag varies; the traffic numbers are filled in either way, so a card that
// ignored the flag would show them.
ZovavuStatusMessage figures(bool trafficAvailable)
{
    ZovavuStatusMessage status;
    status.memory = 48 * 1024 * 1024;
    status.goroutines = 0;
    status.connectionsIn = 12345;
    status.connectionsOut = 7;
    status.trafficAvailable = trafficAvailable;
    status.uplink = 2048;
    status.downlink = 0;
    status.uplinkTotal = 5'000'000;
    status.downlinkTotal = 7'300'000'000;
    return status;
}

QString lineValue(QWidget& root, const char* name) { return child<DashboardCardLine>(root, QLatin1String(name))->value(); }

class CardsTest : public ::testing::Test {
protected:
    void SetUp() override { resetDashboardState(); }
    DashboardFixture fixture;
};

} // namespace

// The cards pass through three states: no status at all, a status without traffic, and one with
// it. The status card needs only the first message, while the upload card keeps its dots until
// trafficAvailable is true.
TEST_F(CardsTest, liveCardsShowDotsUntilTheFirstStatusThenTheEngineFigures)
{
    CommandClient* client = fixture.environments.commandClient();
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    auto* status = new StatusCard(client);
    auto* upload = new UploadTrafficCard(client);
    row->addWidget(status);
    row->addWidget(upload);
    fixture.host(box);
    EXPECT_EQ(lineValue(*status, "dashboard.status.memory"), QStringLiteral("..."));
    EXPECT_EQ(lineValue(*status, "dashboard.status.goroutines"), QStringLiteral("..."));
    EXPECT_EQ(upload->speedLabel()->text(), QStringLiteral("..."));

    fixture.peer.sendStatus(figures(false));
    fixture.environments.connectCommandClient();
    ASSERT_TRUE(settle([&] { return client->status().has_value(); }));
    // Memory and goroutines don't depend on the traffic flag, so they are shown now, the zero
    // included. The uplink of 2048 is already in the message but must not appear yet.
    EXPECT_EQ(lineValue(*status, "dashboard.status.memory"), ZovavuFormatMemoryBytes(48 * 1024 * 1024));
    EXPECT_EQ(lineValue(*status, "dashboard.status.goroutines"), QStringLiteral("0"));
    EXPECT_EQ(upload->speedLabel()->text(), QStringLiteral("..."));
    EXPECT_EQ(upload->totalLabel()->text(), QStringLiteral("..."));

    fixture.peer.sendStatus(figures(true));
    // The first message already gave the client a status, so has_value() would hold at once; the
    // flag shows that the second has arrived.
    ASSERT_TRUE(settle([&] { return client->status() && client->status()->trafficAvailable; }));
    EXPECT_EQ(upload->speedLabel()->text(), ZovavuFormatBytes(2048) + QStringLiteral("/s"));
    EXPECT_EQ(upload->totalLabel()->text(), ZovavuFormatBytes(5'000'000));
    EXPECT_EQ(upload->chart()->data(), client->uplinkHistory());
}

TEST_F(CardsTest, connectionCountsAreShownWithoutGrouping)
{
    CommandClient* client = fixture.environments.commandClient();
    auto* card = new ConnectionsCard(client);
    fixture.host(card, QSize(400, 160));
    fixture.peer.sendStatus(figures(false));
    fixture.environments.connectCommandClient();
    ASSERT_TRUE(settle([&] { return client->status().has_value(); }));
    // A grouped number would read "12,345" or similar, depending on the locale.
    EXPECT_EQ(lineValue(*card, "dashboard.connections.inbound"), QStringLiteral("12345"));
    EXPECT_EQ(lineValue(*card, "dashboard.connections.outbound"), QStringLiteral("7"));
}

TEST_F(CardsTest, remoteDashboardWaitsForItsClientAndShowsOnlyEngineCards)
{
    DashboardCardConfiguration configuration;
    ASSERT_TRUE(settle([&] { return !configuration.isLoading(); }));
    auto* remote = new RemoteDashboardView(fixture.environments, fixture.environments.commandClient(), &configuration);
    fixture.host(remote);
    // Appearing asks for the connection, which the peer answers.
    EXPECT_TRUE(remote->showsProgress() || fixture.environments.commandClient()->isConnected());
    ASSERT_TRUE(settle([&] { return !remote->showsProgress(); }));
    // Of the seven default cards the remote view leaves out httpProxy and profile, and the other
    // five keep their display order. The rows then pair up the first four, and clashMode takes the
    // full width.
    EXPECT_EQ(remote->grid()->cards(), (QList<DashboardCard> { C::uploadTraffic, C::downloadTraffic, C::status, C::connections, C::clashMode }));
    EXPECT_EQ(remote->grid()->rows(),
        (QList<QList<DashboardCard>> { { C::uploadTraffic, C::downloadTraffic }, { C::status, C::connections }, { C::clashMode } }));
    // Leaving out the profile card makes status and connections neighbours.
    EXPECT_EQ(RemoteDashboardView::shownCards({ C::status, C::profile, C::connections }), (QList<DashboardCard> { C::status, C::connections }));

    fixture.peer.close();
    // Losing the connection takes the view back to its waiting state instead of leaving the old
    // cards up.
    EXPECT_TRUE(settle([&] { return remote->showsProgress(); }));
}

TEST_F(CardsTest, modeCardChoosesTabsOrMenuByWidth)
{
    // The worked example: labels of 30, 40 and 50 points need 204 points.
    EXPECT_TRUE(ClashModeCard::tabsFit(204, 204));
    // An exact fit still counts as fitting, and half a point less does not. A natural width of 0
    // never gives tabs, however wide the card is, and neither does an available width that is not
    // a number.
    EXPECT_FALSE(ClashModeCard::tabsFit(203.5, 204));
    EXPECT_FALSE(ClashModeCard::tabsFit(500, 0));
    EXPECT_FALSE(ClashModeCard::tabsFit(std::nan(""), 10));
    const QStringList modes { QStringLiteral("Rule"), QStringLiteral("Direct"), QStringLiteral("Global") };
    // The expected width is measured with the field's own font, so the test holds whatever fonts
    // the machine has.
    const QFontMetricsF metrics(SelectorField::textFont(QFont()));
    qreal expected = 0;
    for (const QString& mode : modes) {
        // Each tab takes its label plus 28, with nothing added between tabs. Labels of 30, 40 and
        // 50 give 58 + 68 + 78 = 204, the figure used above.
        expected += metrics.horizontalAdvance(mode) + 28;
    }
    EXPECT_DOUBLE_EQ(ClashModeCard::naturalTabBarWidth(metrics, modes), expected);

    fixture.peer.sendClashModes(modes, QStringLiteral("Rule"));
    CommandClient* client = fixture.environments.commandClient();
    auto* card = new ClashModeCard(client);
    fixture.host(card, QSize(600, 200));
    fixture.environments.connectCommandClient();
    ASSERT_TRUE(settle([&] { return client->clashModeList() == modes && card->isVisible(); }));
    EXPECT_TRUE(settle([&] { return card->showsTabs(); }));
    EXPECT_EQ(card->clashMode(), QStringLiteral("Rule"));
    fixture.window().resize(QSize(120, 200));
    // Three tabs need 3 × 28 = 84 points before any text, which leaves at most 36 of the 120 for
    // all three labels, so the card changes to the menu.
    EXPECT_TRUE(settle([&] { return !card->showsTabs(); }));
    EXPECT_EQ(card->menuField()->text(), QStringLiteral("Rule"));

    // One mode: nothing to choose, the card is gone.
    fixture.peer.sendClashModes({ QStringLiteral("Rule") }, QStringLiteral("Rule"));
    EXPECT_TRUE(settle([&] { return !card->isVisible(); }));
}

// The first half checks that a refused choice is reported but not taken back. The second checks
// that choices made during a running request don't queue up: only the newest waits.
TEST_F(CardsTest, aFailedModeChoiceKeepsTheChoiceAndQuickChoicesSendTheLast)
{
    const QStringList modes { QStringLiteral("Rule"), QStringLiteral("Direct"), QStringLiteral("Global") };
    fixture.peer.sendClashModes(modes, QStringLiteral("Rule"));
    CommandClient* client = fixture.environments.commandClient();
    auto* card = new ClashModeCard(client);
    fixture.host(card, QSize(600, 200));
    fixture.environments.connectCommandClient();
    ASSERT_TRUE(settle([&] { return client->clashModeList() == modes; }));

    fixture.peer.fail(QStringLiteral("command.setClashMode"), DomainError(QStringLiteral("Zovavu"), 2, QStringLiteral("unknown mode")));
    // The bar can get its tabs later than the client gets its modes, so the index below is used
    // only once all three are there.
    ASSERT_TRUE(settle([&] { return card->tabBar()->tabs().size() == 3; }));
    QTest::mouseClick(card->tabBar()->tabs()[1], Qt::LeftButton);
    // There is no wait between the click and this check: the card shows the choice before the
    // engine has answered.
    EXPECT_EQ(card->clashMode(), QStringLiteral("Direct"));
    ASSERT_TRUE(settle([&] { return card->alerts()->alert().has_value(); }));
    EXPECT_EQ(card->alerts()->alert()->title, QStringLiteral("Failed to set clash mode"));
    // The error raises the alert but doesn't put the card back to "Rule".
    EXPECT_EQ(card->clashMode(), QStringLiteral("Direct"));
    card->alerts()->setAlert(std::nullopt);

    // Three quick choices while the engine is slow: the first goes, the last waiting one follows.
    fixture.peer.hang(QStringLiteral("command.setClashMode"));
    // The refused request from the first half is already in the peer's list, so the positions
    // below are counted from here.
    const int before = fixture.peer.received(QStringLiteral("command.setClashMode")).size();
    // "Global" goes out at once and hangs. "Rule" then waits, and "Direct" takes its place before
    // it is sent, so three choices make two requests.
    card->choose(QStringLiteral("Global"), false);
    card->choose(QStringLiteral("Rule"), false);
    card->choose(QStringLiteral("Direct"), false);
    // The first request must have reached the peer while it still hangs; switching to success
    // earlier could let it be answered straight away.
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.setClashMode"), before + 1));
    fixture.peer.succeed(QStringLiteral("command.setClashMode"));
    // The hung request ends with the client's time-out; then only "Direct" is sent.
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.setClashMode"), before + 2, std::chrono::seconds(30)));
    // Gives a stray third request the chance to arrive, so that the count below would catch it.
    drain();
    const QList<ScriptedCommandPeer::Received> sent = fixture.peer.received(QStringLiteral("command.setClashMode"));
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent[before].params.value(QLatin1String("mode")).toString(), QStringLiteral("Global"));
    EXPECT_EQ(sent[before + 1].params.value(QLatin1String("mode")).toString(), QStringLiteral("Direct"));
}

TEST_F(CardsTest, proxySwitchCallsTheActionOnlyForTheUsersFlip)
{
    QList<bool> calls;
    // A QCoro task starts running when it is called, and this one never suspends, so the value is
    // in the list as soon as the action returns.
    auto* card = new HTTPProxyCard(true, [&](bool value) -> QCoro::Task<void> {
        calls.append(value);
        co_return;
    });
    fixture.host(card, QSize(500, 120));
    EXPECT_TRUE(calls.isEmpty());
    // The card starts switched on, so the two clicks ask for false and then true.
    QTest::mouseClick(card->proxySwitch(), Qt::LeftButton);
    QTest::mouseClick(card->proxySwitch(), Qt::LeftButton);
    EXPECT_EQ(calls, (QList<bool> { false, true }));
    // A value read back from the engine is only shown.
    card->setSystemProxyEnabled(false);
    card->setSystemProxyEnabled(true);
    // Both setter calls really change the value, yet the count stays at the two clicks; calling
    // the action here would send the engine's own value back to it.
    EXPECT_EQ(calls.size(), 2);
    EXPECT_TRUE(card->systemProxyEnabled());
}

} // namespace kelvra::test

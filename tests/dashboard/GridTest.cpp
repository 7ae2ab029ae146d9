// The local dashboard: which cards show per tunnel status, the reactions that keep the
// shared client and the proxy state current, the profile switch and the proxy action.

#include "ApplicationLibrary/dashboard/ActiveDashboardView.h"
#include "ApplicationLibrary/dashboard/DashboardCardConfiguration.h"
#include "ApplicationLibrary/dashboard/DashboardCardGrid.h"
#include "ApplicationLibrary/dashboard/DashboardViewModel.h"
#include "ApplicationLibrary/dashboard/HTTPProxyCard.h"
#include "ApplicationLibrary/dashboard/OverviewView.h"
#include "ApplicationLibrary/dashboard/OverviewViewModel.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "Library/core/Variant.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/SystemExtension.h"
#include "tests/dashboard/DashboardTestSupport.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra::test {

namespace {

using C = DashboardCard;

// Exercises the local dashboard against the scripted peer. A test calls open(), which loads the
// tunnel configuration at a given status, then the model and the card configuration, and last
// shows an ActiveDashboardView over them. Status changes then go through the fixture, and the
// results are read from the shown cards, from two signal spies on the view and from the requests
// the peer received. The spies count from the moment before the view is shown, so each expected
// number includes the request made on appearing.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDashboardState();
        Variant::useSystemExtension = true;
        SystemExtension::shared().setInstalled(true);
        // Stored before a model loads; Home comes first and is the selection the model falls back
        // to.
        first = storeProfile(QStringLiteral("Home"));
        second = storeProfile(QStringLiteral("Office"));
        // The proxy is available but off, so its card can appear and a test can turn it on.
        fixture.peer.answer(QStringLiteral("command.getSystemProxyStatus"), { { "available", true }, { "enabled", false } });
    }

    // The page's model and cards, loaded, and the active dashboard over them.
    ActiveDashboardView* open(TunnelStatus status)
    {
        fixture.loadProfile(status);
        model = new DashboardViewModel;
        model->setEnvironments(&fixture.environments);
        configuration = new DashboardCardConfiguration(model);
        await(model->reload());
        // The card configuration loads on its own, apart from the model, and the view is built
        // once both are ready.
        EXPECT_TRUE(settle([&] { return !configuration->isLoading(); }));
        auto* view = new ActiveDashboardView(fixture.environments, fixture.environments.extensionProfile(), model, configuration);
        // Both spies are attached before host() shows the view, otherwise the request made on
        // appearing would be missed and the counts would be one short.
        connects = std::make_unique<QSignalSpy>(view, &ActiveDashboardView::commandClientConnectRequested);
        proxies = std::make_unique<QSignalSpy>(view, &ActiveDashboardView::systemProxyRequested);
        fixture.host(view);
        return view;
    }

    // The overview can be absent, which reads as no cards instead of a crash.
    QList<DashboardCard> shown(ActiveDashboardView* view) { return view->overview() ? view->overview()->shownCards() : QList<DashboardCard> {}; }

    void TearDown() override { SystemExtension::shared().resetInstalled(); }

    // Declared before the spies, so it is destroyed after them.
    DashboardFixture fixture;
    DashboardViewModel* model = nullptr;
    DashboardCardConfiguration* configuration = nullptr;
    std::unique_ptr<QSignalSpy> connects;
    std::unique_ptr<QSignalSpy> proxies;
    qint64 first = 0;
    qint64 second = 0;
};

} // namespace

TEST_F(GridTest, cardsFollowTheTunnelStatus)
{
    ActiveDashboardView* view = open(TunnelStatus::disconnected);
    ASSERT_NE(view->overview(), nullptr);
    EXPECT_EQ(shown(view), (QList<DashboardCard> { C::profile }));
    EXPECT_TRUE(view->overview()->isEnabled());

    fixture.setStatus(TunnelStatus::connecting);
    // The proxy card is not among these six: it needs a proxy state, which is read once the tunnel
    // is connected.
    EXPECT_EQ(shown(view), (QList<DashboardCard> { C::uploadTraffic, C::downloadTraffic, C::status, C::connections, C::clashMode, C::profile }));
    // The cards are already visible while connecting but cannot be operated until the status
    // settles.
    EXPECT_FALSE(view->overview()->isEnabled());

    fixture.setStatus(TunnelStatus::connected);
    // The proxy state comes back as a reply from the peer after the status change, so the card has
    // to be waited for.
    ASSERT_TRUE(settle([&] { return model->systemProxyAvailable(); }));
    EXPECT_TRUE(shown(view).contains(C::httpProxy));
    EXPECT_TRUE(view->overview()->isEnabled());
    EXPECT_EQ(view->overview()->grid()->rows().first(), (QList<DashboardCard> { C::uploadTraffic, C::downloadTraffic }));
}

TEST_F(GridTest, statusesRequestTheConnectionAndTheProxyState)
{
    ActiveDashboardView* view = open(TunnelStatus::disconnected);
    ASSERT_NE(view->overview(), nullptr);
    // This one comes from appearing alone; being disconnected asks for no proxy state.
    EXPECT_EQ(connects->size(), 1);
    EXPECT_EQ(proxies->size(), 0);

    fixture.setStatus(TunnelStatus::connecting);
    fixture.setStatus(TunnelStatus::connected);
    // One on appearing, one for connecting and one for connected make 3; the proxy state is asked
    // for at connected alone.
    EXPECT_EQ(connects->size(), 3);
    EXPECT_EQ(proxies->size(), 1);
    EXPECT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.getSystemProxyStatus"), 1));

    fixture.setStatus(TunnelStatus::disconnecting);
    fixture.setStatus(TunnelStatus::disconnected);
    // Going down through two statuses adds a single connection request, from 3 to 4.
    EXPECT_EQ(connects->size(), 4);
    EXPECT_EQ(proxies->size(), 1);

    // The window goes to the back and becomes active again: one more connection request.
    QEvent deactivate(QEvent::WindowDeactivate);
    // sendEvent delivers the event before it returns, so the count can be read on the next line
    // without running the event loop.
    QApplication::sendEvent(&fixture.window(), &deactivate);
    EXPECT_EQ(connects->size(), 4);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&fixture.window(), &activate);
    EXPECT_EQ(connects->size(), 5);
}

TEST_F(GridTest, appearingWhileConnectedAsksForTheProxyUnlessScreenshotMode)
{
    open(TunnelStatus::connected);
    EXPECT_EQ(connects->size(), 1);
    EXPECT_EQ(proxies->size(), 1);
}

TEST_F(GridTest, screenshotModeSkipsTheProxyRequests)
{
    // Set before open(), so that appearing while connected is covered as well as the later change
    // to connected.
    Variant::screenshotMode = true;
    open(TunnelStatus::connected);
    fixture.setStatus(TunnelStatus::connecting);
    fixture.setStatus(TunnelStatus::connected);
    Variant::screenshotMode = false;
    // Screenshot mode leaves the connection requests alone: appearing, connecting and connected
    // still give 3.
    EXPECT_EQ(connects->size(), 3);
    EXPECT_EQ(proxies->size(), 0);
}

TEST_F(GridTest, profileSwitchWhileConnectedStoresSignalsAndReloadsOnce)
{
    ActiveDashboardView* view = open(TunnelStatus::connected);
    ASSERT_NE(view->overview(), nullptr);
    ASSERT_EQ(model->selectedProfileID(), first);
    QSignalSpy updates(&fixture.environments, &ExtensionEnvironments::selectedProfileUpdate);
    // Taken as a baseline, so the checks below count just the reloads caused by the switch.
    const int reloadsBefore = fixture.peer.received(QStringLiteral("tunnel.reload")).size();
    OverviewViewModel* coordinator = view->overview()->coordinator();
    coordinator->selectProfile(second, fixture.environments.extensionProfile(), &fixture.environments);
    // The flag is up as soon as the call returns, which locks the overview before the peer has
    // answered and keeps a second switch from starting through it.
    EXPECT_TRUE(coordinator->reasserting());
    EXPECT_FALSE(view->overview()->isEnabled());
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("tunnel.reload"), reloadsBefore + 1));
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), second);
    EXPECT_EQ(updates.size(), 1);
    // The model takes over the new selection in work that runs later, so it is waited for and not
    // read at once.
    EXPECT_TRUE(settle([&] { return model->selectedProfileID() == second; }));
    EXPECT_TRUE(settle([&] { return !coordinator->reasserting(); }));
    EXPECT_FALSE(coordinator->alert().has_value());
    EXPECT_TRUE(view->overview()->isEnabled());
    // Counted after reasserting has ended, so a second reload sent during the switch would be seen
    // here.
    EXPECT_EQ(fixture.peer.received(QStringLiteral("tunnel.reload")).size(), reloadsBefore + 1);
}

TEST_F(GridTest, profileSwitchWhileDisconnectedLeavesTheServiceAlone)
{
    ActiveDashboardView* view = open(TunnelStatus::disconnected);
    ASSERT_NE(view->overview(), nullptr);
    OverviewViewModel* coordinator = view->overview()->coordinator();
    // Awaits the switch itself, where selectProfile() would return early; with no reload to
    // follow, the checks can be made directly.
    await(coordinator->switchProfile(second, fixture.environments.extensionProfile(), &fixture.environments));
    EXPECT_FALSE(coordinator->reasserting());
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), second);
    EXPECT_TRUE(fixture.peer.received(QStringLiteral("tunnel.reload")).isEmpty());
    EXPECT_TRUE(settle([&] { return model->selectedProfileID() == second; }));
    EXPECT_EQ(proxies->size(), 0);
}

TEST_F(GridTest, proxySwitchOnAsksTheEngineAndReadBackNeverWrites)
{
    ActiveDashboardView* view = open(TunnelStatus::connected);
    // The card exists in the grid once the proxy is known to be available, so looking it up
    // earlier would find nothing.
    ASSERT_TRUE(settle([&] { return model->systemProxyAvailable(); }));
    auto* card = qobject_cast<HTTPProxyCard*>(view->overview()->grid()->cardWidget(C::httpProxy));
    ASSERT_NE(card, nullptr);
    int writes = 0;
    // The card is the connection's context object, so the connection ends when the card is
    // destroyed.
    QObject::connect(SharedPreferences::notifier(), &SharedPreferencesNotifier::changed, card,
        [&](const QString& name) { writes += name == SharedPreferences::systemProxyEnabled.name(); });

    // The user turns it on: stored, and the engine is asked.
    ASSERT_FALSE(card->systemProxyEnabled());
    // A real click takes the user's path through the switch; setting the model's value would skip
    // the step under test.
    QTest::mouseClick(card->proxySwitch(), Qt::LeftButton);
    ASSERT_TRUE(fixture.peer.waitForRequest(QStringLiteral("command.setSystemProxyEnabled"), 1));
    EXPECT_TRUE(SharedPreferences::systemProxyEnabled.get());
    EXPECT_TRUE(model->systemProxyEnabled());
    EXPECT_EQ(writes, 1);

    // The engine reports it off again: shown, nothing written, nothing sent or restarted.
    fixture.peer.answer(QStringLiteral("command.getSystemProxyStatus"), { { "available", true }, { "enabled", false } });
    // Reading the state back changes the switch from on to off. If the card treated that like a
    // click, it would write the preference and send the engine a second request.
    await(model->reloadSystemProxy());
    EXPECT_FALSE(card->systemProxyEnabled());
    // Lets queued work finish first, so that an unwanted write or request has had time to show in
    // the counts.
    drain();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(fixture.peer.received(QStringLiteral("command.setSystemProxyEnabled")).size(), 1);
    EXPECT_FALSE(view->overview()->coordinator()->reasserting());
}

} // namespace kelvra::test

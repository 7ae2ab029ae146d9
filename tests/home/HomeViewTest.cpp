// The home screen's widgets over the scripted tunnel door: what the controls found by their
// object names do, what they tell assistive tools, when the banner and the error show, and
// the pictures of every state in English, Arabic and Japanese.

#include "tests/home/HomeTestSupport.h"

#include "ApplicationLibrary/foundation/KelvraAccessibility.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/home/KelvraConnectButton.h"
#include "ApplicationLibrary/home/KelvraConnectionStatusCard.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/home/KelvraTrafficPanel.h"
#include "ApplicationLibrary/home/KelvraDataPlaneIssueBanner.h"
#include "ApplicationLibrary/screens/KelvraSplashView.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/tunnel/TunnelError.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using namespace kelvra::test;

TEST(HomeView, TheSplashGivesWayOnceTheRegionsHaveSettled)
{
    // Only the released probe may end the splash here: the short start-up timeout of the
    // other tests could fire first on a loaded machine.
    ScriptedHomeView home(true, [](KelvraHomeEnvironment& environment) { environment.limits.bootstrapTimeout = 1h; });
    EXPECT_TRUE(home.view->splash()->isVisible());
    EXPECT_EQ(home.view->splash()->message(), home.model().strings().checkingRegions);
    // The main column is built behind the splash while the regions are measured.
    QTRY_VERIFY(home.view->hasMainColumn());
    EXPECT_TRUE(home.view->splash()->isVisible());
    EXPECT_FALSE(home.view->mainColumn()->isVisible());
    home.fixture.probe.release();
    ASSERT_TRUE(home.settled());
    EXPECT_FALSE(home.view->splash()->isVisible());
    EXPECT_TRUE(home.view->mainColumn()->isVisible());
    EXPECT_EQ(countOf(QStringLiteral("[app] Bootstrap done profileReady=true regions=2")), 1);

    // A home made later in the process starts past the splash and says nothing more.
    KelvraHomeView later(home.fixture.environment());
    renderHome(later);
    EXPECT_TRUE(later.mainColumn()->isVisible());
    EXPECT_EQ(journalEntries().filter(QStringLiteral("Bootstrap done")).size(), 1);
}

TEST(HomeView, TopBarCardAndBannerOpenTheirSheets)
{
    ScriptedHomeView home;
    ASSERT_TRUE(home.settled());
    KelvraHomeViewModel& model = home.model();
    QTest::mouseClick(home.find<KelvraHitAreaButton>(QStringLiteral("kelvra.menu.open")), Qt::LeftButton);
    EXPECT_TRUE(model.navigation().showMenu());
    model.navigation().setShowMenu(false);
    QTest::mouseClick(home.find<KelvraHitAreaButton>(QStringLiteral("kelvra.account.open")), Qt::LeftButton);
    EXPECT_TRUE(model.navigation().isPresented(KelvraHomeSheet::account));
    auto* region = home.find<KelvraHitAreaButton>(QStringLiteral("kelvra.region.open"));
    QTest::mouseClick(region, Qt::LeftButton);
    EXPECT_TRUE(model.navigation().isPresented(KelvraHomeSheet::region));
    EXPECT_EQ(region->accessibleName(), QStringLiteral("Germany"));
    EXPECT_EQ(region->toolTip(), QStringLiteral("Choose VPN region"));
    model.navigation().setPresented(KelvraHomeSheet::region, false);

    home.connect();
    // Raised and looked at without turning the event loop: any answer of the service that
    // lands meanwhile is traffic that passes, and ends the issue.
    home.raiseIssue(KelvraConnectionQuality::good);
    ASSERT_TRUE(home.view->issueBanner()->isVisible());
    QTest::mouseClick(home.find<KelvraTextButton>(QStringLiteral("kelvra.recovery.region")), Qt::LeftButton);
    EXPECT_TRUE(model.navigation().isPresented(KelvraHomeSheet::region));
}

TEST(HomeView, TheBannerShowsOnlyWhileTheTunnelRunsAndIsBusyDuringARecovery)
{
    ScriptedHomeView home;
    ASSERT_TRUE(home.settled());
    // Without the tick, which would clear the issue as soon as the tunnel is not connected,
    // and without the refresh loop, whose answered requests would clear it too.
    home.model().disappear();
    ASSERT_TRUE(home.settled());
    ASSERT_TRUE(waitUntilIdle());
    home.connect();
    home.raiseIssue(KelvraConnectionQuality::good);
    KelvraDataPlaneIssueBanner* banner = home.view->issueBanner();
    const struct {
        TunnelStatus status;
        bool shown;
    } cases[] = { { TunnelStatus::disconnected, false }, { TunnelStatus::connecting, false }, { TunnelStatus::connected, true },
        { TunnelStatus::reasserting, true }, { TunnelStatus::disconnecting, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.status));
        home.door().setStatusNow(c.status);
        home.raiseIssue(KelvraConnectionQuality::good);
        QApplication::processEvents();
        ASSERT_TRUE(home.fixture.dataPlane().issue().has_value());
        EXPECT_EQ(banner->isVisible(), c.shown);
    }

    home.door().setStatusNow(TunnelStatus::connected);
    home.raiseIssue(KelvraConnectionQuality::good);
    home.door().hold(QStringLiteral("stop"));
    QTest::mouseClick(home.find<KelvraTextButton>(QStringLiteral("kelvra.recovery.refresh")), Qt::LeftButton);
    EXPECT_TRUE(home.model().recoveryBusy());
    EXPECT_FALSE(banner->changeRegionButton()->isEnabled());
    EXPECT_FALSE(banner->disconnectAndRefreshButton()->isEnabled());
    EXPECT_TRUE(banner->issueLabel()->isVisible());
    home.door().release(QStringLiteral("stop"));
    ASSERT_TRUE(waitUntil([&] { return !home.model().recoveryBusy(); }));
    EXPECT_FALSE(banner->isVisible());
}

TEST(HomeView, TheConnectButtonFollowsTheTunnelAndTellsItsStatus)
{
    ScriptedHomeView home;
    ASSERT_TRUE(home.settled());
    auto* button = home.find<KelvraConnectButton>(QStringLiteral("kelvra.connection.toggle"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Connect"));
    EXPECT_EQ(KelvraAccessibility::value(*button), QStringLiteral("1"));

    home.door().setStatusNow(TunnelStatus::disconnecting);
    QApplication::processEvents();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Cancel"));
    EXPECT_EQ(KelvraAccessibility::value(*button), QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(button->drawnOpacity(), KelvraConnectButton::dimmedOpacity);

    // A running operation makes even a disabled look pressable, to cancel it.
    home.door().beginForeignOperation(false);
    QApplication::processEvents();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->showsCancelLook());
    home.door().endForeignOperation();

    home.connect();
    ASSERT_TRUE(waitUntil([&] { return !home.door().isBusy(); }));
    QApplication::processEvents();
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Disconnect"));
    EXPECT_EQ(home.view->statusCard()->statusTitle()->text(), QStringLiteral("Connected"));
    EXPECT_EQ(home.view->trafficPanel()->accent(), KelvraColors::accent());
}

TEST(HomeView, AConnectErrorShowsUnderTheSectionUntilTheNextToggle)
{
    ScriptedHomeView home;
    ASSERT_TRUE(home.settled());
    acceptDisclosure();
    home.door().failWith(QStringLiteral("connect"), std::make_exception_ptr(TunnelError(TunnelError::launchFailed, QStringLiteral("The tunnel host could not be started."))));
    QTest::mouseClick(home.find<KelvraConnectButton>(QStringLiteral("kelvra.connection.toggle")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return home.model().connectError().has_value(); }));
    QApplication::processEvents();
    auto* error = home.find<KelvraTextLabel>(QStringLiteral("kelvra.connection.error"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("The tunnel host could not be started."));

    home.door().succeed(QStringLiteral("connect"));
    QTest::mouseClick(home.find<KelvraConnectButton>(QStringLiteral("kelvra.connection.toggle")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !home.model().connectError().has_value(); }));
    QApplication::processEvents();
    EXPECT_FALSE(error->isVisible());
}

TEST(HomeView, TheColumnScrollsOnlyWhenTheWindowIsShorterThanIt)
{
    ScriptedHomeView home;
    ASSERT_TRUE(home.settled());
    home.view->resize(1280, 800);
    QApplication::processEvents();
    EXPECT_FALSE(home.view->scrollArea()->verticalScrollBar()->isVisible());
    home.view->resize(1280, 360);
    QApplication::processEvents();
    EXPECT_TRUE(home.view->scrollArea()->verticalScrollBar()->isVisible());
}

// Every state of the screen, drawn for a person to look at; one language per process, so
// each starts with the splash of a fresh start-up.
struct PictureLanguage {
    const char* name;
    KelvraLanguage language;
    const char* system;
};

void PrintTo(const PictureLanguage& language, std::ostream* out) { *out << language.name; }

class HomePictures : public ::testing::TestWithParam<PictureLanguage> { };

TEST_P(HomePictures, EveryState)
{
    const PictureLanguage& l = GetParam();
    SystemLanguage system(l.system);
    ScriptedHomeView home(true);
    KelvraHomeView& view = *home.view;
    view.setLayoutDirection(direction(l.language));
    home.model().setLanguage(l.language);
    const auto save = [&](const char* state) {
        QApplication::processEvents();
        saveHomePng(renderHome(view), QStringLiteral("home-%1-%2").arg(QLatin1String(state), QLatin1String(l.name)));
    };
    save("splash");
    // The start-up timed out while the regions are still measured: the column shows.
    ASSERT_TRUE(waitUntil([&] { return home.model().showsMainColumn(); }));
    ASSERT_FALSE(home.fixture.manager().profileReady());
    save("preparing");
    home.fixture.probe.release();
    ASSERT_TRUE(home.settled());
    save("ready");
    home.door().setHasProfileNow(true);
    home.door().setStatusNow(TunnelStatus::connecting);
    save("connecting");
    home.connect();
    save("connected");
    // From here without the tick and the refresh loop, whose successful requests and
    // measured region would clear or turn the issue drawn.
    home.model().disappear();
    ASSERT_TRUE(home.settled());
    ASSERT_TRUE(waitUntilIdle());
    home.raiseIssue(KelvraConnectionQuality::good);
    save("banner-noTraffic");
    home.raiseIssue(KelvraConnectionQuality::unavailable);
    save("banner-nodeUnreachable");
    home.door().hold(QStringLiteral("stop"));
    home.model().startDisconnectAndRefresh();
    save("banner-busy");
    home.door().setStatusNow(TunnelStatus::disconnecting);
    save("disconnecting");
    home.door().release(QStringLiteral("stop"));
    ASSERT_TRUE(waitUntil([&] { return !home.model().recoveryBusy(); }));
    acceptDisclosure();
    home.door().failWith(QStringLiteral("connect"),
        std::make_exception_ptr(TunnelError(TunnelError::launchFailed, home.model().strings().connectionError)));
    await(home.model().connectButtonTapped(home.model().connectButtonState()));
    save("connect-error");
}

INSTANTIATE_TEST_SUITE_P(Languages, HomePictures,
    ::testing::Values(PictureLanguage { "en", KelvraLanguage::en, "en_US.UTF-8" }, PictureLanguage { "ar", KelvraLanguage::ar, "ar_EG.UTF-8" },
        PictureLanguage { "ja", KelvraLanguage::ja, "ja_JP.UTF-8" }),
    [](const ::testing::TestParamInfo<PictureLanguage>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kelvra

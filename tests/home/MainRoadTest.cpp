// The main road, as a user walks it, with the real tunnel host and the service at a fixture
// server: the splash gives way to the public regions, signing in swaps in the account's
// regions, the first press asks for the VPN disclosure, accepting it connects, and a second
// press disconnects.

#include "tests/home/HomeTestSupport.h"

#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/home/KelvraConnectButton.h"
#include "ApplicationLibrary/home/KelvraConnectionStatusCard.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/screens/KelvraSplashView.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TunnelControl.h"

#include <QAbstractButton>
#include <QDialog>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using namespace kelvra::test;

QStringList regionIDs(const KelvraRegionManager& manager)
{
    QStringList ids;
    for (const KelvraRegionItem& region : manager.regions()) {
        ids.append(region.server.id);
    }
    return ids;
}

void press(QWidget* control)
{
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

TEST(HomeMainRoad, SignInConnectAndDisconnectWithTheRealTunnelHost)
{
    HomeFixture fixture(HomeFixture::Door::real);
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(publicServers())));
    KelvraHomeEnvironment environment = fixture.environment();
    // Only the settled regions may end the splash here, not the start-up timeout of a
    // loaded machine.
    environment.limits.bootstrapTimeout = 1h;
    KelvraHomeView view(environment);
    renderHome(view);
    KelvraHomeViewModel& model = view.model();
    KelvraRegionManager& manager = fixture.manager();

    // The splash gives way once the session is restored and the regions have settled.
    ASSERT_TRUE(waitUntil([&] { return model.showsMainColumn(); }, 15s));
    EXPECT_TRUE(manager.profileReady());
    EXPECT_FALSE(view.splash()->isVisible());
    EXPECT_EQ(journalEntries().filter(QStringLiteral("[app] Bootstrap done")),
        QStringList { QStringLiteral("[app] Bootstrap done profileReady=true regions=2") });

    // Signing in swaps in the account's regions; the splash never returns.
    fixture.server.on("POST", kVerifyCodePath, FixtureResponse::json(200, R"({"session_token":"tok-ann"})"));
    fixture.server.on("GET", kAccountPath, FixtureResponse::json(200, R"({"email":"ann@example.com","device_limit":3,"devices":[]})"));
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(200, serverList(accountServers())));
    bool splashReturned = false;
    await(fixture.account().verifyCode(QStringLiteral("ann@example.com"), QStringLiteral("1234")));
    ASSERT_TRUE(waitUntil([&] {
        splashReturned = splashReturned || view.splash()->isVisible();
        return regionIDs(manager) == QStringList { QStringLiteral("nl-1"), QStringLiteral("jp-1"), QStringLiteral("se-1") }
            && isSettled(manager) && manager.profileReady();
    }, 15s));
    EXPECT_FALSE(splashReturned);
    EXPECT_EQ(journalEntries().filter(QStringLiteral("[app] Bootstrap done")).size(), 1);

    // The first press asks for the disclosure; accepting it runs the press again.
    auto* button = view.findChild<KelvraConnectButton*>(QStringLiteral("kelvra.connection.toggle"));
    press(button);
    ASSERT_TRUE(waitUntil([&] { return model.navigation().isPresented(KelvraHomeSheet::vpnDisclosure) && view.disclosureSheet(); }));
    press(view.disclosureSheet()->findChild<QAbstractButton*>(QStringLiteral("kelvra.disclosure.accept")));
    EXPECT_FALSE(model.navigation().isPresented(KelvraHomeSheet::vpnDisclosure));

    // The tunnel host runs the engine: connected, and the button offers to disconnect.
    TunnelControl& tunnel = fixture.tunnel();
    ASSERT_TRUE(waitUntil([&] { return tunnel.status() == TunnelStatus::connected; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return model.appliedTunnel() && model.appliedTunnel()->state == QStringLiteral("coreReady"); }));
    ASSERT_TRUE(waitUntil([&] { return button->accessibleName() == QStringLiteral("Disconnect"); }));
    EXPECT_EQ(view.statusCard()->statusTitle()->text(), QStringLiteral("Connected"));
    EXPECT_EQ(view.statusCard()->displayedRegion().value_or(KelvraRegionItem()).server.id, manager.selectedRegion()->server.id);
    saveHomePng(renderHome(view), QStringLiteral("home-main-road-connected-en"));

    // A second press disconnects, step by step in the journal (which keeps only its newest
    // lines, so the steps are read from its end). The connected-state line is written when the
    // traffic check answers, which can be after the press.
    press(button);
    ASSERT_TRUE(waitUntil([&] { return journalEntries().contains(QStringLiteral("[vpn] vpn_stopped")); }, 15s));
    const QStringList steps = journalEntries().filter(QRegularExpression(QStringLiteral("^\\[(connect|vpn)\\] (?!button_state|ne_connected)")));
    EXPECT_EQ(steps.mid(steps.size() - 5),
        (QStringList { QStringLiteral("[connect] connect_button_pressed status=3"), QStringLiteral("[connect] disconnect_button_pressed"),
            QStringLiteral("[connect] disconnect_toggle_called"), QStringLiteral("[vpn] vpn_stop_requested"),
            QStringLiteral("[vpn] vpn_stopped") }));
    EXPECT_EQ(fixture.diagnostics.lastDisconnectReason, QStringLiteral("user requested"));
    ASSERT_TRUE(waitUntil([&] { return button->accessibleName() == QStringLiteral("Connect"); }));
}

} // namespace
} // namespace kelvra

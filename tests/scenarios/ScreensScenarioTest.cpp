// Every sheet the home's menu drawer opens, every page the engine window's sidebar opens, the
// engine window's sheets and the Tailscale pages of its Tools, in the assembled program at their real
// size inside their window: each is kept as a PNG in test-output/scenarios/ for a person to
// look at, each product sheet fills its sheet, and every text on each reaches the contrast
// it needs against what it is drawn on.

#include "ApplicationLibrary/engine/LogDataModel.h"
#include "ApplicationLibrary/engine/LogView.h"
#include "ApplicationLibrary/engine/LogViewModel.h"
#include "ApplicationLibrary/foundation/KelvraSizedSheet.h"
#include "ApplicationLibrary/home/KelvraConnectButton.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraMenuDrawerOverlay.h"
#include "ApplicationLibrary/foundation/KelvraMenuActionRow.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/ToggleSection.h"
#include "MacLibrary/MainView.h"
#include "MacLibrary/MainViewModel.h"
#include "MacLibrary/SidebarView.h"
#include "Library/storage/SharedPreferences.h"
#include "standins/ThrowawaySshd.h"
#include "tests/demo/DemoTailnetProcess.h"
#include "tests/scenarios/ScenarioProgram.h"
#include "tests/scenarios/ScenarioSteps.h"
#include "tests/scenarios/TextContrast.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMetaEnum>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

// The window of `widget` kept as <name>.png, and every text on it readable.
void keepAndRead(QWidget* widget, const QString& name)
{
    SCOPED_TRACE(name.toStdString());
    const QImage picture = saveWindowPng(widget, name);
    const QList<ShownText> texts = shownTexts(widget, picture);
    EXPECT_FALSE(texts.isEmpty()) << "no text was read";
    const QString problems = unreadable(texts);
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
}

TEST(ScreensScenario, EverySheetOfTheMenuDrawerFillsItsSheetAndCanBeRead)
{
    ScenarioProgram program;
    ASSERT_TRUE(program.started());
    KelvraHomeView& home = program.home();
    ASSERT_TRUE(waitUntil([&] { return offersConnect(home); }, 120s));
    keepAndRead(&home, QStringLiteral("home"));

    click(waitForShown(QStringLiteral("kelvra.menu.open")));
    auto* drawer = waitForShown<KelvraMenuDrawerOverlay>(QStringLiteral("kelvra.menu"));
    ASSERT_NE(drawer, nullptr);
    QStringList rows;
    for (const KelvraMenuActionRow* row : drawer->rows()) {
        rows.append(row->objectName().mid(QStringLiteral("kelvra.menu.").size()));
    }
    keepAndRead(drawer, QStringLiteral("home-menu-drawer"));
    QTest::keyClick(drawer->window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !shown(QStringLiteral("kelvra.menu")); })) << "Escape closes the drawer";

    for (const QString& row : rows) {
        openFromDrawer(row);
        const QString sheet = QStringLiteral("kelvra.sheet.") + row;
        auto* dialog = waitForShown<QDialog>(sheet);
        ASSERT_NE(dialog, nullptr) << sheet.toStdString();
        if (auto* sized = qobject_cast<KelvraSizedSheet*>(dialog)) {
            EXPECT_EQ(sized->content()->geometry(), sized->rect()) << row.toStdString() << " fills its sheet";
        }
        keepAndRead(dialog, QStringLiteral("sheet-") + row);
        closeSheet(sheet);
    }

    // The sheets that open from other sheets: sign-in, diagnostics, licences, the disclosure.
    openFromDrawer(QStringLiteral("account"));
    click(waitForShown(QStringLiteral("kelvra.account.signIn")));
    keepAndRead(waitForShown(QStringLiteral("kelvra.sheet.auth")), QStringLiteral("sheet-auth"));
    closeSheet(QStringLiteral("kelvra.sheet.auth"));
    // Diagnostics: Copy says that it copied, and Back returns to Support.
    openFromDrawer(QStringLiteral("support"));
    click(waitForShown(QStringLiteral("kelvra.support.diagnostics")));
    QWidget* diagnostics = waitForShown(QStringLiteral("kelvra.sheet.diagnostics"));
    keepAndRead(diagnostics, QStringLiteral("sheet-diagnostics"));
    click(shown(QStringLiteral("kelvra.diagnostics.copy")));
    EXPECT_TRUE(waitUntil([&] { return visibleTexts(diagnostics).contains(QStringLiteral("Copied to the clipboard")); }))
        << visibleTexts(diagnostics).join(QLatin1Char('|')).toStdString();
    click(shown(QStringLiteral("kelvra.screen.back")));
    EXPECT_NE(waitForShown(QStringLiteral("kelvra.sheet.support")), nullptr) << "Back from diagnostics returns to Support";
    closeSheet(QStringLiteral("kelvra.sheet.support"));
    openFromDrawer(QStringLiteral("about"));
    click(waitForShown(QStringLiteral("kelvra.about.licenses")));
    keepAndRead(waitForShown(QStringLiteral("kelvra.sheet.licenses")), QStringLiteral("sheet-licenses"));
    click(shown(QStringLiteral("kelvra.screen.back")));
    EXPECT_NE(waitForShown(QStringLiteral("kelvra.sheet.about")), nullptr) << "Back from the licences returns to About";
    closeSheet(QStringLiteral("kelvra.sheet.about"));
    click(home.connectButton());
    keepAndRead(waitForShown(QStringLiteral("kelvra.sheet.vpnDisclosure")), QStringLiteral("sheet-vpn-disclosure"));
    closeSheet(QStringLiteral("kelvra.sheet.vpnDisclosure"));
}

} // namespace
} // namespace kelvra::test

namespace kelvra::test {
namespace {

// The texts of the settings page `page`, opened from the settings' own list.
void keepSettingsPage(MainView& engine, const QString& link)
{
    auto* entry = waitForShown(link);
    ASSERT_NE(entry, nullptr) << link.toStdString();
    click(entry);
    auto* back = waitForShown(QStringLiteral("kelvra.navigation.back"));
    ASSERT_NE(back, nullptr) << link.toStdString();
    keepAndRead(&engine, QStringLiteral("page-settings-") + link.mid(QStringLiteral("kelvra.settings.link.").size()));
    click(back);
    ASSERT_TRUE(waitUntil([] { return !shown(QStringLiteral("kelvra.navigation.back")); }));
}

// The log page has loaded: the engine's first lines arrived and the page shows them (or says
// there are none) instead of its progress bar.
bool logsLoaded()
{
    auto* logs = shown<LogView>(QStringLiteral("kelvra.logs"));
    return logs && logs->viewModel()->dataModel()->initialLogsReceived() && !shown(QStringLiteral("kelvra.logs.progress"));
}

// A network test of the tools page, run against the demo service until its results show.
void keepNetworkTest(MainView& engine, const QString& tool, const QString& view)
{
    click(waitForShown(QStringLiteral("kelvra.tools.") + tool));
    click(waitForShown(view + QStringLiteral(".action")));
    ASSERT_TRUE(waitUntil([&] { return shown(view + QStringLiteral(".results")) && !shown(view + QStringLiteral(".spinner")); }, 60s))
        << tool.toStdString();
    keepAndRead(&engine, QStringLiteral("page-tools-") + tool);
    click(waitForShown(QStringLiteral("kelvra.navigation.back")));
}

TEST(ScreensScenario, EveryPageOfTheEngineSidebarCanBeRead)
{
    ScenarioProgram program({ QStringLiteral("--engine-window") });
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitUntil([&] { return program.engineWindow() && program.engineWindow()->isVisible(); }));
    MainView& engine = *program.engineWindow();
    connectFromTheHome(program);
    const QMetaEnum names = QMetaEnum::fromType<NavigationPage>();
    for (const NavigationPage page : engine.sidebar().pages()) {
        pickPage(engine, page);
        if (page == NavigationPage::logs) {
            ASSERT_TRUE(waitUntil(logsLoaded, 30s)) << "the log page kept loading";
        }
        keepAndRead(&engine, QStringLiteral("page-") + QLatin1String(names.valueToKey(int(page))));
    }

    pickPage(engine, NavigationPage::settings);
    QStringList links;
    for (QWidget* link : engine.findChildren<QWidget*>()) {
        if (link->objectName().startsWith(QLatin1String("kelvra.settings.link.")) && link->isVisibleTo(&engine)) {
            links.append(link->objectName());
        }
    }
    EXPECT_GE(links.size(), 5);
    for (const QString& link : links) {
        keepSettingsPage(engine, link);
    }

    pickPage(engine, NavigationPage::tools);
    keepNetworkTest(engine, QStringLiteral("networkQuality"), QStringLiteral("kelvra.networkQuality"));
    keepNetworkTest(engine, QStringLiteral("stunTest"), QStringLiteral("kelvra.stunTest"));

    pickPage(engine, NavigationPage::settings);
    // With the tunnel connected, the packet tunnel's options say that a change reconnects it,
    // and say so again while it does.
    click(waitForShown(QStringLiteral("kelvra.settings.link.packetTunnel")));
    auto* notice = waitForShown<QLabel>(QStringLiteral("kelvra.settings.packetTunnel.notice"));
    ASSERT_NE(notice, nullptr) << "nothing says that a change reconnects the tunnel";
    const QString reconnects = notice->text();
    auto* option = waitForShown<ToggleSection>(QStringLiteral("kelvra.settings.packetTunnel.excludeLocalNetworks"));
    ASSERT_NE(option, nullptr);
    click(option->toggle());
    EXPECT_TRUE(waitUntil([&] { return notice->text() != reconnects; }, 15s)) << "the restart went without a word";
    EXPECT_TRUE(waitUntil([&] { return notice->text() == reconnects; }, 60s)) << notice->text().toStdString();
    click(option->toggle());
    EXPECT_TRUE(waitUntil([&] { return notice->text() == reconnects; }, 60s)) << notice->text().toStdString();
    click(waitForShown(QStringLiteral("kelvra.navigation.back")));
}

} // namespace
} // namespace kelvra::test

namespace kelvra::test {
namespace {

// The row of `device` on the Tailscale endpoint's page.
QWidget* peerRow(const QString& device)
{
    for (QWidget* row : QApplication::allWidgets()) {
        if (row->objectName() == QLatin1String("kelvra.tailscale.endpoint.peer") && row->isVisible()) {
            auto* name = row->findChild<QLabel*>(QStringLiteral("kelvra.tailscale.deviceName"));
            if (name && name->text() == device) {
                return row;
            }
        }
    }
    return nullptr;
}

// A peer's page from the endpoint's, pinged until a result shows, kept and read.
void keepPingedPeer(MainView& engine, const QString& device, const QString& path, const QString& name)
{
    click(peerRow(device));
    click(waitForShown(QStringLiteral("kelvra.tailscale.ping.start")));
    auto* line = waitForShown<QLabel>(QStringLiteral("kelvra.tailscale.ping.path"), 30s);
    ASSERT_NE(line, nullptr) << device.toStdString() << " gave no ping result";
    EXPECT_EQ(line->text(), path);
    keepAndRead(&engine, name);
}

TEST(ScreensScenario, EveryTailscalePageAndItsSheetCanBeRead)
{
    if (const auto missing = ThrowawaySshd::missingTools()) {
        GTEST_SKIP() << missing->toStdString();
    }
    DemoTailnetProcess tailnet;
    ASSERT_TRUE(tailnet.isRunning());
    tailnet.useForThisProcess();
    ScenarioProgram program({ QStringLiteral("--engine-window") });
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitUntil([&] { return program.engineWindow() && program.engineWindow()->isVisible(); }));
    MainView& engine = *program.engineWindow();
    // The user installs the tunnel's configuration, picks "Demo Tailnet" in the dashboard's
    // profile picker, starts it from the toolbar and opens its Tailscale endpoint in Tools.
    click(waitForShown(QStringLiteral("dashboard.installProfile")));
    click(waitForShown(QStringLiteral("dashboard.profileSelector.field"), 30s));
    auto* picker = waitForShown(QStringLiteral("dashboard.profile.pickerSheet"));
    ASSERT_NE(picker, nullptr);
    keepAndRead(picker, QStringLiteral("sheet-profile-picker"));
    click(waitForShown(QStringLiteral("dashboard.pickerRow.") + tailnet.value(QStringLiteral("profile"))));
    ASSERT_TRUE(waitUntil([] { return !shown(QStringLiteral("dashboard.profile.pickerSheet")); }));
    click(waitForShown(QStringLiteral("dashboard.startStop.button")));
    pickPage(engine, NavigationPage::tools);
    click(waitForShown(QStringLiteral("kelvra.tools.endpoint"), 30s));
    ASSERT_TRUE(waitUntil([] { return peerRow(QStringLiteral("demo-shell")) && peerRow(QStringLiteral("exit-amsterdam")); }, 30s));
    keepAndRead(&engine, QStringLiteral("page-tailscale-endpoint"));

    click(shown(QStringLiteral("kelvra.tailscale.endpoint.exitNode")));
    ASSERT_NE(waitForShown(QStringLiteral("kelvra.tailscale.exitNodePicker")), nullptr);
    keepAndRead(&engine, QStringLiteral("page-tailscale-exit-node"));
    click(shown(QStringLiteral("kelvra.navigation.back")));
    click(waitForShown(QStringLiteral("kelvra.tailscale.endpoint.thisDevice")));
    ASSERT_NE(waitForShown(QStringLiteral("kelvra.tailscale.peer.logout")), nullptr);
    keepAndRead(&engine, QStringLiteral("page-tailscale-this-device"));
    click(shown(QStringLiteral("kelvra.navigation.back")));

    // A peer reached directly, with its SSH sheet, and one through a relay.
    keepPingedPeer(engine, QStringLiteral("demo-shell"), QStringLiteral("Direct connection"), QStringLiteral("page-tailscale-peer-direct"));
    click(shown(QStringLiteral("kelvra.tailscale.peer.connectSSH")));
    auto* prompt = waitForShown(QStringLiteral("kelvra.sshPrompt"));
    ASSERT_NE(prompt, nullptr);
    keepAndRead(prompt, QStringLiteral("sheet-tailscale-ssh"));
    QTest::keyClick(prompt->window(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !shown(QStringLiteral("kelvra.sshPrompt")); }));
    click(shown(QStringLiteral("kelvra.navigation.back")));
    keepPingedPeer(engine, QStringLiteral("home-nas"), QStringLiteral("DERP-relayed connection"), QStringLiteral("page-tailscale-peer-relayed"));
}

} // namespace
} // namespace kelvra::test

namespace kelvra::test {
namespace {

// The engine sheet that shows now, once one does.
PlatformSheet* waitForSheet()
{
    PlatformSheet* found = nullptr;
    waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* sheet = qobject_cast<PlatformSheet*>(window); sheet && sheet->isVisible()) {
                found = sheet;
            }
        }
        return found != nullptr;
    });
    return found;
}

// Opens the sheet `control` presents, keeps and reads it, and closes it with Escape.
void keepSheet(QWidget* control, const QString& name)
{
    ASSERT_NE(control, nullptr) << name.toStdString();
    click(control);
    PlatformSheet* sheet = waitForSheet();
    ASSERT_NE(sheet, nullptr) << name.toStdString();
    keepAndRead(sheet, name);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !sheet->isVisible(); })) << "Escape closes " << name.toStdString();
}

TEST(ScreensScenario, EveryEngineSheetCanBeRead)
{
    ScenarioProgram program({ QStringLiteral("--engine-window") });
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitUntil([&] { return program.engineWindow() && program.engineWindow()->isVisible(); }));
    MainView& engine = *program.engineWindow();
    keepSheet(waitForShown(QStringLiteral("engine.toolbar.dashboardItems")), QStringLiteral("sheet-engine-dashboard-items"));
    click(waitForShown(QStringLiteral("dashboard.installProfile")));
    keepSheet(waitForShown(QStringLiteral("dashboard.profile.new"), 30s), QStringLiteral("sheet-engine-new-profile"));
    keepSheet(waitForShown(QStringLiteral("dashboard.profile.edit"), 30s), QStringLiteral("sheet-engine-edit-profile"));

    pickPage(engine, NavigationPage::settings);
    click(waitForShown(QStringLiteral("kelvra.settings.link.remoteControl")));
    keepSheet(waitForShown(QStringLiteral("kelvra.remote.add")), QStringLiteral("sheet-engine-remote-server"));
}

} // namespace
} // namespace kelvra::test

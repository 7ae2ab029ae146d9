// The engine window of the assembled program with a second engine reached by remote control:
// the local dashboard; the remote engine added with a wrong secret, where the dashboard says
// why it cannot reach it and offers to edit the server; the right secret, with the remote's
// figures, groups and log lines; back to "Local Device", where nothing of the remote shows or
// arrives; and Ctrl+Q ending the program with status 0 and nothing of it left running.

#include "ApplicationLibrary/dashboard/DashboardView.h"
#include "ApplicationLibrary/dashboard/RemoteDashboardView.h"
#include "ApplicationLibrary/engine/LogTextView.h"
#include "ApplicationLibrary/home/KelvraConnectButton.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "MacLibrary/MainView.h"
#include "MacLibrary/MainViewModel.h"
#include "MacLibrary/SidebarView.h"
#include "tests/scenarios/RemoteEngineProcess.h"
#include "tests/scenarios/ScenarioChecks.h"
#include "tests/scenarios/ScenarioProgram.h"
#include "tests/scenarios/ScenarioSteps.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

using namespace std::chrono_literals;

const QByteArray kSecret = "right secret of the office engine";

void fillServerEditor(const QString& url, const QString& secret)
{
    auto* urlField = waitForShown<QLineEdit>(QStringLiteral("kelvra.remote.editor.url"));
    ASSERT_NE(urlField, nullptr);
    if (urlField->text().isEmpty()) {
        QTest::keyClicks(urlField, url);
        QTest::keyClicks(shown<QLineEdit>(QStringLiteral("kelvra.remote.editor.name")), QStringLiteral("Office"));
    }
    auto* secretField = shown<QLineEdit>(QStringLiteral("kelvra.remote.editor.secret"));
    secretField->selectAll();
    QTest::keyClick(secretField, Qt::Key_Backspace);
    QTest::keyClicks(secretField, secret);
    click(shown(QStringLiteral("kelvra.remote.editor.save")));
    ASSERT_TRUE(waitUntil([] { return !shown(QStringLiteral("kelvra.remote.editor")); }, 15s));
}

QString logText()
{
    auto* text = shown<LogTextView>(QStringLiteral("kelvra.logs.text"));
    return text ? text->toPlainText() : QString();
}

TEST(EngineWindowScenario, LocalThenARemoteWithAWrongAndThenTheRightSecretThenLocalAgainThenCtrlQ)
{
    RemoteEngineProcess remote(kSecret);
    ASSERT_TRUE(remote.isRunning()) << remote.output().toStdString();
    ScenarioProgram program({ QStringLiteral("--engine-window") });
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(waitUntil([&] { return program.engineWindow() && program.engineWindow()->isVisible(); }));
    MainView& engine = *program.engineWindow();
    // The local engine runs the product's profile, connected from the home screen.
    connectFromTheHome(program);
    auto* dashboard = waitForShown<DashboardView>(QStringLiteral("dashboard.page"));
    ASSERT_NE(dashboard, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dashboard->content() == DashboardView::Content::active; }, 30s)) << int(dashboard->content());
    ASSERT_TRUE(waitUntil([&] { return visibleTexts(dashboard).join(QLatin1Char('|')).contains(QLatin1String("MB")); }, 30s))
        << visibleTexts(dashboard).join(QLatin1Char('|')).toStdString();
    // The product's engine profile, stored at the connect, is the dashboard's profile.
    ASSERT_TRUE(waitUntil([] { return shown(QStringLiteral("dashboard.profile.selected")) != nullptr; }, 15s)) << "Empty profiles";
    EXPECT_EQ(shown(QStringLiteral("dashboard.profile.empty")), nullptr);
    const bool localModes = shown(QStringLiteral("dashboard.card.clashMode")) != nullptr;
    const bool localGroups = engine.sidebar().pages().contains(NavigationPage::groups);
    saveWindowPng(&engine, QStringLiteral("engine-local-dashboard"));

    // Settings → Remote Control: the office engine, with a secret that is wrong. The switch
    // happens on the dashboard, which redraws (and asks for its engine) while it switches.
    pickPage(engine, NavigationPage::settings);
    click(waitForShown(QStringLiteral("kelvra.settings.link.remoteControl")));
    click(waitForShown(QStringLiteral("kelvra.remote.add")));
    fillServerEditor(remote.url(), QStringLiteral("wrong secret"));
    ASSERT_NE(waitForShown(QStringLiteral("kelvra.remote.row.0")), nullptr);
    pickPage(engine, NavigationPage::dashboard);
    pickRemoteMenuEntry(QStringLiteral("kelvra.remote.menu.server."));

    // The dashboard says why, in words, and offers to edit the server.
    auto* failure = waitForShown(QStringLiteral("dashboard.remote.failure"), 30s);
    ASSERT_NE(failure, nullptr) << "the dashboard kept spinning";
    EXPECT_TRUE(visibleTexts(failure).join(QLatin1Char(' ')).contains(QLatin1String("secret"))) << visibleTexts(failure).join('|').toStdString();
    saveWindowPng(failure, QStringLiteral("engine-remote-wrong-secret"));
    click(shown(QStringLiteral("dashboard.remote.editServer")));
    fillServerEditor(remote.url(), QString::fromUtf8(kSecret));

    // The right secret: the remote's figures, its routing modes and its groups.
    auto* remoteDashboard = waitForShown<RemoteDashboardView>(QStringLiteral("dashboard.remote"));
    ASSERT_NE(remoteDashboard, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !remoteDashboard->showsProgress() && shown(QStringLiteral("dashboard.card.clashMode")); }, 30s))
        << "the remote's routing modes";
    ASSERT_TRUE(waitUntil([&] { return engine.sidebar().pages().contains(NavigationPage::groups); }, 30s)) << "the remote's groups";
    saveWindowPng(remoteDashboard, QStringLiteral("engine-remote-dashboard"));
    pickPage(engine, NavigationPage::logs);
    ASSERT_TRUE(waitUntil([] { return logText().contains(QLatin1String("2 outbounds")); }, 30s)) << logText().toStdString();
    const QStringList remoteLines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // Back to this device, with the log in view: only the local engine's state shows, and
    // none of the remote's stays or arrives after the switch.
    pickRemoteMenuEntry(QStringLiteral("kelvra.remote.menu.local"));
    ASSERT_TRUE(waitUntil([] { return !logText().isEmpty() && !logText().contains(QLatin1String("2 outbounds")); }, 30s))
        << "the remote's log stayed: " << logText().toStdString();
    for (const QString& line : remoteLines) {
        EXPECT_FALSE(logText().contains(line)) << "the remote's log line stayed: " << line.toStdString();
    }
    ASSERT_TRUE(waitUntil([&] { return engine.sidebar().pages().contains(NavigationPage::groups) == localGroups; }, 15s))
        << "the sidebar kept Groups";
    pickPage(engine, NavigationPage::dashboard);
    dashboard = waitForShown<DashboardView>(QStringLiteral("dashboard.page"));
    ASSERT_TRUE(waitUntil([&] { return dashboard->content() == DashboardView::Content::active; }, 15s)) << int(dashboard->content());
    ASSERT_TRUE(waitUntil([&] { return visibleTexts(dashboard).join(QLatin1Char('|')).contains(QLatin1String("MB")); }, 30s))
        << "the local engine's figures";
    EXPECT_EQ(shown(QStringLiteral("dashboard.card.clashMode")) != nullptr, localModes) << "the remote's mode card stayed";
    saveWindowPng(&engine, QStringLiteral("engine-local-again"));

    // Ctrl+Q in the engine window ends the program, and nothing of it stays behind.
    QWidget* window = engine.window();
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(program.runUntilEnd(), 0);
    EXPECT_TRUE(waitUntil([] { return programChildrenOfThisHome().isEmpty(); }, 10s)) << "a tunnel host or probe child was left";
}

} // namespace
} // namespace kelvra::test

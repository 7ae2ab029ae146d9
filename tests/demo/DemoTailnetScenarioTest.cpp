// The demo's tailnet as scripts/run starts it: kelvra-demo-tailnet (the tailscaled stand-in,
// a throwaway sshd on 127.0.0.1, the demo's agent and the engine profile "Demo Tailnet"),
// the real kelvra-system running that profile, and the engine window's Tools page: its
// Tailscale row, the endpoint's peers, a shell on demo-shell in an SSH window opened from
// the peer's menu, and a ping of a relayed peer.

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/tailscale/TailscaleEndpointView.h"
#include "ApplicationLibrary/tailscale/TailscalePeerView.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPeerStore.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPromptView.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHTerminalWindow.h"
#include "ApplicationLibrary/tailscale/TerminalSessionContentView.h"
#include "ApplicationLibrary/tailscale/TerminalWrapperView.h"
#include "ApplicationLibrary/tools/ToolsView.h"
#include "GhosttyTerminal/InMemoryTerminalSession.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ExtensionTunnelControl.h"
#include "standins/ThrowawaySshd.h"
#include "tests/demo/DemoTailnetProcess.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace kelvra;
using namespace kelvra::test;
using Kind = TerminalWrapperViewModel::Phase::Kind;

namespace {

// For steps that depend on other processes or the network; steps inside the window use the default
// time of waitUntil().
constexpr std::chrono::seconds kWait(20);

QString userName()
{
    // Asks the user database by id, so the result doesn't depend on USER being set. An id without
    // an entry gives an empty name.
    const passwd* entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Searches the whole tree below the root, not just direct children, and returns an empty list when
// nothing has the name.
QList<QWidget*> named(QWidget* root, const char* name) { return root->findChildren<QWidget*>(QString::fromLatin1(name)); }

QString deviceName(QWidget* row) { return row->findChild<QLabel*>(QStringLiteral("kelvra.tailscale.deviceName"))->text(); }

// Finds the row by the device name it shows, and returns null when no row shows it, so a caller
// has to check before using the row.
QWidget* rowOf(QWidget* page, const QString& device)
{
    for (QWidget* row : named(page, "kelvra.tailscale.endpoint.peer")) {
        if (deviceName(row) == device) {
            return row;
        }
    }
    return nullptr;
}

TerminalWrapperViewModel* modelOf(TailscaleSSHTerminalWindow* window) { return window->root()->viewModel(); }

// Gives an empty string while the terminal has no text, which lets a waiting condition simply try
// again.
QString screenOf(TailscaleSSHTerminalWindow* window) { return modelOf(window)->terminalSession()->screenText().value_or(QString()); }

} // namespace

// One scenario in a fixed order: each step works on the page, window or connection that the step
// before it left behind. The ASSERT checks stop the test where a later step would use something
// that isn't there.
TEST(DemoTailnetScenario, ToolsListsThePeersAShellOpensOnDemoShellAndARelayedPeerAnswersAPing)
{
    if (const auto missing = ThrowawaySshd::missingTools()) {
        GTEST_SKIP() << missing->toStdString();
    }
    DemoTailnetProcess tailnet;
    ASSERT_TRUE(tailnet.isRunning());
    // Has to come before the tunnel is started, because the socket, the port and the agent reach
    // the other programs through the environment.
    tailnet.useForThisProcess();

    // The user picks "Demo Tailnet" on the dashboard and starts it.
    SharedPreferences::selectedProfileID.set(tailnet.value(QStringLiteral("profile")).toLongLong());
    ExtensionEnvironments environments;
    // The tunnel is built on the environments object, so it is declared after it and destroyed
    // before it.
    ExtensionTunnelControl tunnel(environments);
    await(tunnel.connect({}));
    ASSERT_TRUE(waitUntil([&] { return tunnel.status() == TunnelStatus::connected; }, kWait));

    // The factory refers to the group that is still being constructed here. That is allowed
    // because it captures only a reference; the group must be complete by the time the factory is
    // called.
    KelvraWindowGroup<TailscaleSSHPresentedSession> windows(TailscaleSSHTerminalWindow::groupName, TailscaleSSHTerminalWindow::defaultSize,
        [&windows](const TailscaleSSHPresentedSession& session) -> QWidget* {
            return new TailscaleSSHTerminalWindow(session, { nullptr, [&windows](const auto& value) { windows.open(value); }, {} });
        });
    // Declared after the group, so the installed reference is withdrawn before the group itself is
    // destroyed.
    SharedInstance<KelvraWindowGroup<TailscaleSSHPresentedSession>>::Scope installedWindows(windows);
    TailscaleSSHPeerStore store;
    auto* tools = new ToolsView(environments, tunnel, {}, &store);
    NavigationStackCompat stack(tools);
    stack.resize(560, 720);
    stack.show();

    // Tools: the Tailscale row of the running profile's endpoint, and behind it the peers.
    ASSERT_TRUE(waitUntil([&] { return !tools->findChildren<NavigationLink*>(QStringLiteral("kelvra.tools.endpoint")).isEmpty(); }, kWait));
    // The wait above makes first() valid here, as it must not be called on an empty list.
    auto* endpointRow = tools->findChildren<NavigationLink*>(QStringLiteral("kelvra.tools.endpoint")).first();
    EXPECT_EQ(endpointRow->findChild<QLabel*>(QString::fromLatin1(FormRowNames::title))->text(), QStringLiteral("Tailscale"));
    endpointRow->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TailscaleEndpointView*>(stack.currentPage()) != nullptr; }));
    QWidget* endpoint = stack.currentPage();
    // The rows arrive from the running engine after the page is shown, so the test waits for the
    // full number before it reads any names.
    ASSERT_TRUE(waitUntil([&] { return named(endpoint, "kelvra.tailscale.endpoint.peer").size() == 6; }, kWait));
    QStringList devices;
    for (QWidget* row : named(endpoint, "kelvra.tailscale.endpoint.peer")) {
        devices.append(deviceName(row));
    }
    // Five of the six peers are checked by name, in whatever order the page lists them.
    for (const char* peer : { "demo-shell", "exit-amsterdam", "home-nas", "pixel", "old-laptop" }) {
        EXPECT_TRUE(devices.contains(QLatin1String(peer))) << peer << " in " << devices.join(QStringLiteral(", ")).toStdString();
    }
    keepPicture(stack.grab().toImage(), QStringLiteral("demo"), QStringLiteral("demo-tailnet-peers"));

    // demo-shell's menu: the options sheet, the user's name, and a window with a shell.
    QWidget* shellRow = rowOf(endpoint, QStringLiteral("demo-shell"));
    ASSERT_NE(shellRow, nullptr);
    auto* connectSSH = shellRow->findChild<QAction*>(QStringLiteral("kelvra.tailscale.endpoint.connectSSH"));
    ASSERT_NE(connectSSH, nullptr);
    // Triggers the action itself, so the peer's menu doesn't have to be opened on the screen.
    connectSSH->trigger();
    TailscaleSSHPromptView* prompt = nullptr;
    // The condition also stores what it finds, so the prompt is set once the wait succeeds. The
    // search starts at the window because the sheet need not be a child of the page.
    ASSERT_TRUE(waitUntil([&] { return (prompt = endpoint->window()->findChild<TailscaleSSHPromptView*>()) != nullptr; }));
    prompt->findChild<QLineEdit*>(QStringLiteral("kelvra.sshPrompt.username"))->setText(userName());
    auto* connectButton = prompt->findChild<QAbstractButton*>(QStringLiteral("kelvra.sshPrompt.connect"));
    // A click on a disabled button does nothing, so the test waits until the button accepts it.
    ASSERT_TRUE(waitUntil([&] { return connectButton->isEnabled(); }));
    connectButton->click();
    ASSERT_TRUE(waitUntil([&] { return windows.windows().size() == 1; }, kWait));
    // The cast holds because the factory above creates no other kind of window.
    auto* window = static_cast<TailscaleSSHTerminalWindow*>(windows.windows().first());
    // On failure the message gives the reason the session ended, or a default one if there is none
    // yet.
    ASSERT_TRUE(waitUntil([&] { return modelOf(window)->phase().kind == Kind::running; }, kWait))
        << modelOf(window)->phase().reason.value_or(TailscaleSSHEndReason {}).message().toStdString();
    // The quotes keep the typed line from matching the answer.
    modelOf(window)->terminalSession()->sendInput("echo demo''-shell-$((6*7))\r");
    // The shell has to work out 6*7, so a line reading exactly demo-shell-42 is proof that a
    // command ran. Comparing whole lines keeps the typed text, which still contains the formula,
    // from counting.
    EXPECT_TRUE(waitUntil([&] { return screenOf(window).split(QLatin1Char('\n')).contains(QStringLiteral("demo-shell-42")); }, kWait))
        << screenOf(window).toStdString();
    keepPicture(window->grab().toImage(), QStringLiteral("demo"), QStringLiteral("demo-tailnet-ssh-window"));
    modelOf(window)->terminalSession()->sendInput("exit\r");
    // Nothing here closes the window; it has to disappear by itself once the shell has ended.
    ASSERT_TRUE(waitUntil([&] { return windows.windows().isEmpty(); }, kWait));

    // home-nas's page: a ping goes through the relay.
    qobject_cast<NavigationLink*>(rowOf(endpoint, QStringLiteral("home-nas")))->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TailscalePeerView*>(stack.currentPage()) != nullptr; }));
    QWidget* peer = stack.currentPage();
    peer->findChild<QAbstractButton*>(QStringLiteral("kelvra.tailscale.ping.start"))->click();
    // The path label is read only after a first latency figure exists, since the route is known
    // from an answered ping.
    ASSERT_TRUE(waitUntil([&] { return !named(peer, "kelvra.tailscale.ping.latency").isEmpty(); }, kWait));
    EXPECT_EQ(peer->findChild<QLabel*>(QStringLiteral("kelvra.tailscale.ping.path"))->text(), QStringLiteral("DERP-relayed connection"));
    keepPicture(stack.grab().toImage(), QStringLiteral("demo"), QStringLiteral("demo-tailnet-ping"));

    // Stops the engine while the tailnet it is connected to still runs; the tailnet's destructor
    // ends that one when the test returns.
    await(ExtensionProfile::stopAll());
}

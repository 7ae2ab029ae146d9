// The SSH window as the application's scene opens it: its group, its size and name, and its
// keys beside the commands every window of the program carries (Ctrl+Q and Ctrl+W).

#include "ApplicationLibrary/tailscale/TailsshTerminalSurfaceView.h"
#include "ApplicationLibrary/tailscale/TerminalSessionContentView.h"
#include "ApplicationLibrary/tailscale/TerminalWrapperView.h"
#include "GhosttyTerminal/AppTerminalView.h"
#include "MacLibrary/MacApplicationCommands.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/ssh/SSHTestSupport.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/TestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

TEST(SSHWindowInTheScene, TheGroupOpensTerminalWindowsWhoseKeysBeatTheProgramsCommands)
{
    // Declared before the scene, so the peer outlives the windows that talk to it.
    ScriptedCommandPeer peer;
    SceneFixture fixture;
    auto* group = KelvraWindowGroup<TailscaleSSHPresentedSession>::shared();
    // The shared group is the scene's own, so what the test opens here goes through the scene's
    // factory.
    ASSERT_EQ(group, &fixture.scene().sshWindows());
    // Turns null once the window is destroyed, which is how the end of the test sees it go; window
    // itself must not be used after that.
    QPointer<QWidget> opened(group->open(sshSession()));
    auto* window = qobject_cast<TailscaleSSHTerminalWindow*>(opened.data());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->objectName(), QStringLiteral("kelvra.sshWindow"));
    EXPECT_EQ(window->size(), TailscaleSSHTerminalWindow::defaultSize);
    ASSERT_TRUE(peer.waitForSSHSessions(1));
    ASSERT_TRUE(waitUntil([&] { return window->root()->viewModel()->holdsSession(); }, std::chrono::seconds(20)));
    // The program's commands may reach the window after it opens. Keys sent earlier would have no
    // rival and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return MacApplicationCommands::command(window, MacApplicationCommands::closeName) != nullptr; }));

    AppTerminalView* terminal = window->root()->content()->surfaceView()->terminalView();
    QTest::keyClick(terminal, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(terminal, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+W is byte 0x17 (W is letter 23) and Ctrl+Q is 0x11 (Q is letter 17). Both arrive at the
    // session in the order typed, so neither was taken as a command.
    ASSERT_TRUE(peer.waitForSSHSession(0, [](const auto& session) { return session.input == QByteArray("\x17\x11"); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(fixture.terminations, 0);

    // Ctrl+Shift+N opens a second window through the scene's group.
    QTest::keyClick(terminal, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(peer.waitForSSHSessions(2));
    EXPECT_EQ(group->windows().size(), 2);

    // With Shift added the key closes this one window: the second stays in the group and the
    // program is not ended.
    QTest::keyClick(terminal, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return opened.isNull(); }));
    EXPECT_EQ(group->windows().size(), 1);
    EXPECT_EQ(fixture.terminations, 0);
}

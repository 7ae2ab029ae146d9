// The exec backend in a real X11 window: a private Xvfb on a free display, this test
// program started again there as the window's process.

#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/TerminalSurface.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "tests/support/QStringPrinting.h"
#include "tests/ghostty_terminal/TerminalViewWindow.h"
#include "tests/ghostty_terminal/X11Child.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Reads the terminal's text by selecting all of it and taking the selection, so each call replaces
// whatever was selected. Without a surface, or when the action or the read fails, the result is
// empty, which lets the waits below poll it from the start.
QString screenOf(AppTerminalView* view)
{
    const std::shared_ptr<TerminalSurface> surface = view->coordinator()->surface();
    if (!surface || !surface->performBindingAction(QStringLiteral("select_all"))) {
        return {};
    }
    const auto selection = surface->readSelection();
    return selection ? selection->text : QString();
}

} // namespace

// Runs only as the child, inside the X11 session the parent started.
TEST(TerminalExecWindow, Child)
{
    if (!test::isX11Child()) {
        GTEST_SKIP() << "runs inside TerminalExecWindow.ShowsAShellAndReportsANewGrid";
    }
    // Stops here if Qt picked another platform plugin, since the test is about a real X11 window.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TerminalViewState state;
    test::TerminalViewWindow shown(state, QSize(640, 360));
    QWidget& window = shown.window;
    AppTerminalView* view = shown.view;
    ASSERT_TRUE(test::waitUntilExposed(window));

    // The prompt text comes from the PS1 the parent sets. Seeing it proves that the shell runs and
    // its output reaches the screen, so the size is read and keys are typed only after it.
    ASSERT_TRUE(test::waitUntil([&] { return screenOf(view).contains(QLatin1String("kelvra$")); }, std::chrono::seconds(10)))
        << screenOf(view).toStdString();
    const TerminalGridMetrics before = *state.surfaceSize();
    window.grab().save(qEnvironmentVariable("KELVRA_TERMINAL_WINDOW_SHOT") + QStringLiteral("-prompt.png"));

    window.resize(900, 500);
    // The new grid arrives some time after the resize, so the wait compares columns with the old
    // value and checks that a size is set before reading it.
    ASSERT_TRUE(test::waitUntil([&] { return state.surfaceSize() && state.surfaceSize()->columns != before.columns; }));
    const TerminalGridMetrics after = *state.surfaceSize();
    // stty asks the pseudo-terminal itself, so the answer shows that the new grid reached the
    // shell's side and not just the view.
    QTest::keyClicks(view, QStringLiteral("stty size"));
    QTest::keyClick(view, Qt::Key_Return);
    // stty size prints rows before columns.
    const QString expected = QStringLiteral("%1 %2").arg(after.rows).arg(after.columns);
    EXPECT_TRUE(test::waitUntil([&] { return screenOf(view).contains(expected); }, std::chrono::seconds(10)))
        << expected.toStdString() << " in " << screenOf(view).toStdString();
    window.grab().save(qEnvironmentVariable("KELVRA_TERMINAL_WINDOW_SHOT") + QStringLiteral("-resized.png"));
}

TEST(TerminalExecWindow, ShowsAShellAndReportsANewGrid)
{
    // The child runs this same program, so the test must not start a further child from inside
    // one.
    if (test::isX11Child()) {
        GTEST_SKIP();
    }
    if (!test::VirtualDisplay::available()) {
        GTEST_SKIP() << "no Xvfb";
    }
    QProcessEnvironment environment;
    // A fixed shell and prompt keep the text the child waits for independent of the user's own
    // settings.
    environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    environment.insert(QStringLiteral("PS1"), QStringLiteral("kelvra$ "));
    environment.insert(QStringLiteral("ENV"), QString());
    // Only the start of a path: the child adds "-prompt.png" and "-resized.png" to it.
    environment.insert(QStringLiteral("KELVRA_TERMINAL_WINDOW_SHOT"),
        test::outputDirectory(QStringLiteral("terminal")) + QStringLiteral("/exec-window"));
    const test::X11ChildResult child = test::runInX11(QStringLiteral("TerminalExecWindow.Child"), environment);
    // Whether the child ran at all is asked first, because its test result means nothing
    // otherwise.
    ASSERT_TRUE(child.ran) << child.output.toStdString();
    EXPECT_TRUE(child.passed) << child.output.toStdString();
}

// The exec backend in a real X11 window: a private Xvfb on a free display, this test
// program started again there as the window's process.

#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/TerminalSurface.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "GhosttyTerminal/TerminalSurfaceView.h"
#include "GhosttyTerminal/TerminalViewState.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

const char* const childVariable = "KELVRA_TERMINAL_WINDOW_CHILD";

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
    if (qEnvironmentVariableIsEmpty(childVariable)) {
        GTEST_SKIP() << "runs inside TerminalExecWindow.ShowsAShellAndReportsANewGrid";
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TerminalViewState state;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TerminalSurfaceView(&state));
    window.resize(640, 360);
    window.show();
    auto* view = window.findChild<AppTerminalView*>(QStringLiteral("kelvra.terminal.view"));
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_TRUE(test::waitUntil([&] { return screenOf(view).contains(QLatin1String("kelvra$")); }, std::chrono::seconds(10)))
        << screenOf(view).toStdString();
    const TerminalGridMetrics before = *state.surfaceSize();
    window.grab().save(qEnvironmentVariable("KELVRA_TERMINAL_WINDOW_SHOT") + QStringLiteral("-prompt.png"));

    window.resize(900, 500);
    ASSERT_TRUE(test::waitUntil([&] { return state.surfaceSize() && state.surfaceSize()->columns != before.columns; }));
    const TerminalGridMetrics after = *state.surfaceSize();
    QTest::keyClicks(view, QStringLiteral("stty size"));
    QTest::keyClick(view, Qt::Key_Return);
    const QString expected = QStringLiteral("%1 %2").arg(after.rows).arg(after.columns);
    EXPECT_TRUE(test::waitUntil([&] { return screenOf(view).contains(expected); }, std::chrono::seconds(10)))
        << expected.toStdString() << " in " << screenOf(view).toStdString();
    window.grab().save(qEnvironmentVariable("KELVRA_TERMINAL_WINDOW_SHOT") + QStringLiteral("-resized.png"));
}

TEST(TerminalExecWindow, ShowsAShellAndReportsANewGrid)
{
    if (!qEnvironmentVariableIsEmpty(childVariable)) {
        GTEST_SKIP();
    }
    if (!test::VirtualDisplay::available()) {
        GTEST_SKIP() << "no Xvfb";
    }
    test::VirtualDisplay server;
    ASSERT_FALSE(server.display().isEmpty());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("DISPLAY"), server.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
    environment.insert(QStringLiteral("PS1"), QStringLiteral("kelvra$ "));
    environment.insert(QStringLiteral("ENV"), QString());
    environment.insert(QStringLiteral("KELVRA_TERMINAL_WINDOW_SHOT"),
        test::outputDirectory(QStringLiteral("terminal")) + QStringLiteral("/exec-window"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=TerminalExecWindow.Child") });
    const bool finished = child.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

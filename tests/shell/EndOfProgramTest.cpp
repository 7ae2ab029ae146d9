// Ending the program without a tray item: Quit (Ctrl+Q) in the engine window, a close of the
// main window and the desktop's SIGTERM each end the event loop with status 0, once, after
// what ends with the program. The main window's close interception must not start the end
// over again (it used to cancel every quit and ask for a new one, for ever).

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "Library/core/SharedInstance.h"
#include "MacLibrary/ApplicationDelegate.h"
#include "MacLibrary/MacApplication.h"
#include "MacLibrary/SharedScene.h"
#include "MacLibrary/MainView.h"
#include "tests/engine_window/TitleEnginePages.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace kelvra::test {
namespace {

ApplicationDelegate::LaunchEnvironment quietLaunch()
{
    ApplicationDelegate::LaunchEnvironment environment;
    environment.scheduleProfileUpdates = []() -> QCoro::Task<void> { co_return; };
    environment.startedByUser = []() -> QCoro::Task<bool> { co_return false; };
    environment.loadConfiguration = []() -> QCoro::Task<ExtensionProfile*> { co_return nullptr; };
    environment.connect = [](ExtensionProfile::Preparation) -> QCoro::Task<void> { co_return; };
    return environment;
}

// The event loop's status, or 99 when nothing ended it (the test would hang otherwise).
int runEventLoop()
{
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    stuck.start(std::chrono::seconds(60));
    return QApplication::exec();
}

TEST(EndOfProgramTest, QuitACloseWithoutATrayAndSIGTERMEndTheEventLoopWithStatusZero)
{
    enum class Way { quitKeysInTheEngineWindow, closeOfTheMainWindow, terminationSignal };
    for (const Way way : { Way::quitKeysInTheEngineWindow, Way::closeOfTheMainWindow, Way::terminationSignal }) {
        SCOPED_TRACE(int(way));
        int ended = 0;
        SharedInstance<EngineNotifications>::Installed<> notifications;
        TitleEnginePages pages;
        MacApplication::Environment environment;
        environment.enginePages = &pages;
        environment.endWithProgram = [&ended]() -> QCoro::Task<void> {
            ++ended;
            co_return;
        };
        SharedScene installed(std::move(environment));
        MacApplication& scene = installed.scene();
        ApplicationDelegate delegate(scene, quietLaunch());
        delegate.applicationDidFinishLaunching({});
        ASSERT_FALSE(scene.trayItemVisible());
        QPointer<QWidget> main = scene.mainWindow();

        switch (way) {
        case Way::quitKeysInTheEngineWindow: {
            QWidget* engine = scene.openEngineWindow()->window();
            ASSERT_TRUE(waitUntil([engine] { return QApplication::activeWindow() == engine; }));
            QTest::keyClick(engine, Qt::Key_Q, Qt::ControlModifier);
            break;
        }
        case Way::closeOfTheMainWindow:
            main->close();
            break;
        case Way::terminationSignal:
            ::raise(SIGTERM);
            break;
        }
        EXPECT_EQ(runEventLoop(), 0);
        EXPECT_TRUE(scene.isEnding());
        EXPECT_EQ(ended, 1);
        EXPECT_TRUE(main) << "the main window is only hidden; the program deletes it after the loop";
        EXPECT_FALSE(scene.hasVisibleWindows());
    }
}

} // namespace
} // namespace kelvra::test

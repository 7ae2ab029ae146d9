// The main window and the close interception: closing hides (never destroys) the window,
// showMainWindow brings it back, full screen is left before hiding, and a close never
// leaves the program running without a window or a visible tray item.

#include "Library/core/Variant.h"
#include "MacLibrary/KelvraMainWindowAnchor.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindowStateChangeEvent>

namespace kelvra::test {
namespace {

// Holds back the window's state changes, as a desktop that animates leaving full screen.
struct StateChangeDelay : QObject {
    // Counts the state changes that were held back. In these tests 1 stands for a single request
    // to leave full screen.
    int held = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            ++held;
            // Returning true ends the delivery here. Qt asks the filter installed last first, so
            // neither the window nor a filter installed earlier learns of the change.
            return true;
        }
        return false;
    }
};

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixture = std::make_unique<SceneFixture>();
        // The start-up is awaited before the main window is asked for, and the window is then
        // shown so that a close starts from a visible window.
        test::await(fixture->scene().startUp());
        window = fixture->scene().mainWindow();
        ASSERT_NE(window, nullptr);
        window->show();
        ASSERT_TRUE(test::waitUntil([this] { return window->isVisible(); }));
    }

    void TearDown() override
    {
        // The build switch and the variable belong to the whole process. Resetting them here also
        // covers a test that stopped at a failed assertion.
        Variant::useSystemExtension = false;
        qunsetenv("KELVRA_INSTALL_DIR");
        fixture.reset();
    }

    // QWidget::close answers false when the close event was refused, so false here means that the
    // window was kept.
    bool closeWindow() { return window->close(); }

    // A close in full screen whose end of full screen the desktop reports only when
    // `finishFullScreenExit` is called; the interceptor is left waiting to hide.
    CloseInterceptor* closeInFullScreenHoldingTheExit()
    {
        // Full screen is entered before the filter is installed, so the way in is neither held
        // back nor counted.
        window->showFullScreen();
        window->installEventFilter(&delay);
        closeWindow();
        return KelvraMainWindowAnchor::currentCloseInterceptor();
    }

    void finishFullScreenExit()
    {
        // The filter has to go first, or it would swallow the event sent below as well.
        window->removeEventFilter(&delay);
        // The event carries the old state: full screen before, while the window itself already
        // tells its new state. sendEvent delivers it before it returns.
        QWindowStateChangeEvent exited(Qt::WindowFullScreen);
        QApplication::sendEvent(window, &exited);
    }

    // A member and not a local of the helper, because the filter must stay alive between the held
    // close and the end of full screen.
    StateChangeDelay delay;

    std::unique_ptr<SceneFixture> fixture;
    // Turns null if the window is deleted, which lets a test tell a hidden window from a destroyed
    // one.
    QPointer<QWidget> window;
};

TEST_F(MainWindowTest, WindowIsTheProductWindowAtItsDesignSize)
{
    EXPECT_EQ(window->objectName(), QStringLiteral("main"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvra"));
    EXPECT_EQ(window->size(), QSize(920, 760));
    EXPECT_EQ(window->minimumSize(), QSize(760, 640));
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("kelvra.home.wordmark")), nullptr);
    EXPECT_EQ(fixture->scene().mainWindow(), window.data());
    savePng(window, QStringLiteral("main-window"));
}

TEST_F(MainWindowTest, CloseHidesAndShowMainWindowBringsItBack)
{
    EXPECT_FALSE(closeWindow());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window);
    EXPECT_EQ(fixture->terminations, 0);

    EXPECT_TRUE(showMainWindow());
    EXPECT_TRUE(window->isVisible());

    window->showMinimized();
    EXPECT_TRUE(showMainWindow());
    // A minimised window still counts as visible in Qt, so isVisible alone would not show that it
    // was restored.
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(test::waitUntil([this] { return QApplication::activeWindow() == window; }));
}

// Either lack is enough to end the program: a tray that the user switched off, or a desktop that
// has none.
TEST_F(MainWindowTest, CloseWithoutAVisibleTrayItemEndsTheProgram)
{
    struct Case {
        const char* name;
        bool preference;
        bool trayAvailable;
    };
    for (const Case& entry : { Case { "preference off", false, true }, Case { "no tray on this desktop", true, false } }) {
        SCOPED_TRACE(entry.name);
        // Cleared for each case, so the expected 1 is this case's own close and not a sum.
        fixture->terminations = 0;
        fixture->tray->trayAvailable = entry.trayAvailable;
        // Set after the tray's availability, so the change is handled with this case's desktop
        // already in place.
        fixture->scene().setShowMenuBarExtra(entry.preference);
        window->show();
        closeWindow();
        EXPECT_EQ(fixture->terminations, 1);
    }
}

TEST_F(MainWindowTest, FullScreenCloseLeavesFullScreenThenHides)
{
    window->showFullScreen();
    ASSERT_TRUE(window->isFullScreen());
    closeWindow();
    EXPECT_TRUE(test::waitUntil([this] { return !window->isVisible(); }));
    EXPECT_FALSE(window->isFullScreen());
    ASSERT_NE(KelvraMainWindowAnchor::currentCloseInterceptor(), nullptr);
    // The pending hide must be used up, or a later end of full screen could hide the window again.
    EXPECT_FALSE(KelvraMainWindowAnchor::currentCloseInterceptor()->hideAfterFullScreenExit());
    EXPECT_EQ(fixture->terminations, 0);
}

TEST_F(MainWindowTest, ASecondCloseDuringTheFullScreenExitDoesNothingMore)
{
    CloseInterceptor* interceptor = closeInFullScreenHoldingTheExit();
    ASSERT_NE(interceptor, nullptr);
    EXPECT_TRUE(interceptor->hideAfterFullScreenExit());
    // The one held event is the request made by the first close. The second close must leave the
    // number at 1.
    EXPECT_EQ(delay.held, 1);
    closeWindow();
    // No second request to leave full screen, no end of the program.
    EXPECT_EQ(delay.held, 1);
    EXPECT_EQ(fixture->terminations, 0);
    finishFullScreenExit();
    EXPECT_TRUE(test::waitUntil([this] { return !window->isVisible(); }));
    EXPECT_FALSE(interceptor->hideAfterFullScreenExit());
}

TEST_F(MainWindowTest, ShowMainWindowDuringAFullScreenExitCancelsTheHide)
{
    CloseInterceptor* interceptor = closeInFullScreenHoldingTheExit();
    ASSERT_NE(interceptor, nullptr);
    ASSERT_TRUE(interceptor->hideAfterFullScreenExit());
    EXPECT_TRUE(showMainWindow());
    // Showing the window withdraws the pending hide, so the end of full screen that arrives
    // afterwards finds nothing left to do.
    EXPECT_FALSE(interceptor->hideAfterFullScreenExit());
    finishFullScreenExit();
    // Gives a queued hide the chance to run; without this the check below could pass too early.
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, AdoptingTheSameWindowAgainKeepsOneInterceptor)
{
    CloseInterceptor* first = KelvraMainWindowAnchor::currentCloseInterceptor();
    ASSERT_NE(first, nullptr);
    KelvraMainWindowAnchor::adoptWindow(window, [] { return nullptr; }, {});
    // The same pointer shows that adopting a window twice does not put a second interceptor on it.
    EXPECT_EQ(KelvraMainWindowAnchor::currentCloseInterceptor(), first);
    // Reported without a window, the anchor only takes the new way to open one.
    KelvraMainWindowAnchor::adoptWindow(nullptr, [] { return nullptr; }, {});
    EXPECT_EQ(KelvraMainWindowAnchor::currentCloseInterceptor(), first);
    EXPECT_EQ(KelvraMainWindowAnchor::rememberedMainWindow(), window.data());
}

TEST_F(MainWindowTest, TheInstallFolderRuleAppliesOnlyToTheSeparateTunnelHostBuild)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    qputenv("KELVRA_INSTALL_DIR", elsewhere.path().toUtf8());
    // Without the separate host build the folder is not looked at: the program lies outside it,
    // yet the close merely hides the window.
    Variant::useSystemExtension = false;
    closeWindow();
    EXPECT_EQ(fixture->terminations, 0);
    EXPECT_FALSE(window->isVisible());

    window->show();
    // The folder is still the foreign one, so the build switch alone turns the same close into an
    // end of the program.
    Variant::useSystemExtension = true;
    closeWindow();
    EXPECT_EQ(fixture->terminations, 1);

    // A program that sits directly in the install folder hides as usual.
    qputenv("KELVRA_INSTALL_DIR", QCoreApplication::applicationDirPath().toUtf8());
    window->show();
    closeWindow();
    // The count was not cleared: the 1 is from the close before, and this close adds nothing to
    // it.
    EXPECT_EQ(fixture->terminations, 1);
    EXPECT_FALSE(window->isVisible());
}

TEST(MainWindowAnchorTest, ShowMainWindowWithoutAnAnchorAnswersFalse)
{
    // Drops the anchor that an earlier test in this process may have left, so that showMainWindow
    // has nothing to show.
    KelvraMainWindowAnchor::reset();
    EXPECT_FALSE(showMainWindow());
}

} // namespace
} // namespace kelvra::test

// The application's commands on every window and the tray preferences: Quit and Close for
// both preferences (Close on an editor window included), Settings, the speed-display
// mapping, and a start-up that runs once.

#include "ApplicationLibrary/foundation/KelvraWindowGroup.h"
#include "Library/core/BlockingIO.h"
#include "Library/storage/SharedPreferences.h"
#include "MacLibrary/KelvraMainWindowAnchor.h"
#include "MacLibrary/MacApplicationCommands.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

namespace kelvra::test {
namespace {

// Identifies an editor window to the window group; equality compares profileID alone, so two keys
// built from 1 are the same key.
struct EditorKey {
    qint64 profileID = 0;
    bool operator==(const EditorKey&) const = default;
};

// Gives each test a started scene with its main window shown, and a group whose editors hold only
// a label. Preferences are static and live outside the fixture, so a test that depends on one sets
// it itself.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The start-up is awaited before the main window is taken, so tests act on a scene that
        // has already loaded its preferences.
        fixture = std::make_unique<SceneFixture>();
        test::await(fixture->scene().startUp());
        main = fixture->scene().mainWindow();
        main->show();
        editors = std::make_unique<KelvraWindowGroup<EditorKey>>(
            QStringLiteral("editor"), QSize(700, 500), [](const EditorKey&) { return new QLabel(QStringLiteral("editor")); });
    }

    void TearDown() override
    {
        // Reverse of SetUp: the editor group goes while the scene still exists.
        editors.reset();
        fixture.reset();
    }

    // A missing command is a fatal failure, but ASSERT_NE returns only from this helper; the
    // calling test goes on to its own checks.
    void trigger(QWidget* window, const QString& name)
    {
        QAction* action = MacApplicationCommands::command(window, name);
        ASSERT_NE(action, nullptr) << name.toStdString();
        action->trigger();
    }

    std::unique_ptr<SceneFixture> fixture;
    // Not owned: the pointer turns null by itself if the window is destroyed.
    QPointer<QWidget> main;
    std::unique_ptr<KelvraWindowGroup<EditorKey>> editors;
};

// Runs the same checks on the main window and on an editor, then triggers Settings from the editor
// to show that a command of a secondary window reaches the scene's environments exactly once.
TEST_F(CommandsTest, EveryWindowCarriesTheCommandsWithTheirShortcuts)
{
    QWidget* editor = editors->open({ 1 });
    for (QWidget* window : { main.data(), editor }) {
        SCOPED_TRACE(window->objectName().toStdString());
        QAction* settings = MacApplicationCommands::command(window, MacApplicationCommands::settingsName);
        QAction* quit = MacApplicationCommands::command(window, MacApplicationCommands::quitName);
        QAction* close = MacApplicationCommands::command(window, MacApplicationCommands::closeName);
        // Stops the test here, because the checks below dereference all three actions.
        ASSERT_TRUE(settings && quit && close);
        EXPECT_EQ(settings->text(), QStringLiteral("Settings"));
        EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        EXPECT_EQ(quit->text(), QStringLiteral("Quit Kelvra"));
        EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        EXPECT_EQ(close->text(), QStringLiteral("Close"));
        EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    }
    QSignalSpy settings(&fixture->scene().environments(), &ExtensionEnvironments::openSettings);
    trigger(editor, MacApplicationCommands::settingsName);
    EXPECT_EQ(settings.count(), 1);
}

// Runs each row on the same scene and main window, so the loop has to restore the starting state
// itself: no terminations, regular policy, main window shown and a fresh editor.
TEST_F(CommandsTest, QuitAndCloseForEachPreference)
{
    enum class Active { main, editor };
    struct Case {
        const char* name;
        bool showMenuBarExtra;
        bool inBackground;
        // True triggers Quit, false triggers Close, in both cases through the command of the
        // window named by active.
        bool quit;
        Active active;
        // Expected.
        int terminations;
        bool mainVisible;
        // Open means that the editor widget still exists, visible that it is also shown. A hidden
        // editor is true, false, as when quitting to the background from the main window; a closed
        // one is false, false.
        bool editorOpen;
        bool editorVisible;
        MacApplication::ActivationPolicy policy;
    };
    using P = MacApplication::ActivationPolicy;
    // A terminating row expects a count of 1 with its windows still visible: the fixture counts
    // the request and the test process runs on.
    const QList<Case> cases = {
        // Tray item off: the platform's own Quit and Close; closing the main window ends the
        // program, since nothing would be left to bring it back.
        { "off, quit", false, false, true, Active::editor, 1, true, true, true, P::regular },
        { "off, close editor", false, false, false, Active::editor, 0, true, false, false, P::regular },
        { "off, close main", false, false, false, Active::main, 1, true, true, true, P::regular },
        // Tray item on, not kept in the background: Quit ends, Close closes the active window.
        { "on, quit", true, false, true, Active::main, 1, true, true, true, P::regular },
        { "on, close main", true, false, false, Active::main, 0, false, true, true, P::regular },
        { "on, close editor", true, false, false, Active::editor, 0, true, false, false, P::regular },
        // Kept in the background: Quit hides every window; Close on an editor closes only it;
        // Close on the main window hides the program to the tray.
        { "background, quit from editor", true, true, true, Active::editor, 0, false, false, false, P::accessory },
        { "background, quit from main", true, true, true, Active::main, 0, false, true, false, P::accessory },
        { "background, close editor", true, true, false, Active::editor, 0, true, false, false, P::regular },
        { "background, close main", true, true, false, Active::main, 0, false, true, false, P::accessory },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        fixture->terminations = 0;
        // The row before may have ended as accessory with the main window hidden, so the policy
        // returns to regular before the windows are shown.
        fixture->scene().setActivationPolicy(P::regular);
        fixture->scene().setShowMenuBarExtra(entry.showMenuBarExtra);
        SharedPreferences::menuBarExtraInBackground.set(entry.inBackground);
        main->show();
        QPointer<QWidget> editor = editors->open({ 1 });
        QWidget* active = entry.active == Active::main ? main.data() : editor.data();
        active->activateWindow();
        // Activation arrives through the event loop, so it is waited for; a failure here ends the
        // whole test, not just this row.
        ASSERT_TRUE(test::waitUntil([active] { return QApplication::activeWindow() == active; }));

        trigger(active, entry.quit ? MacApplicationCommands::quitName : MacApplicationCommands::closeName);
        // Quit and Close read the background preference first (off the main thread), and a
        // closed editor goes from the event loop.
        const auto settled = [&] {
            // Each row differs from the starting state in at least one of these values, so the
            // wait can't succeed before the command has acted. A new row needs such a difference
            // too. The editor is tested for null before isVisible, since closing deletes it.
            return fixture->terminations == entry.terminations && main->isVisible() == entry.mainVisible
                && !editor.isNull() == entry.editorOpen && (editor && editor->isVisible()) == entry.editorVisible
                && fixture->scene().activationPolicy() == entry.policy;
        };
        // The result is dropped on purpose: after a timeout the separate checks below show which
        // value is off.
        test::waitUntil(settled, std::chrono::seconds(3));

        EXPECT_EQ(fixture->terminations, entry.terminations);
        EXPECT_EQ(main->isVisible(), entry.mainVisible);
        EXPECT_EQ(!editor.isNull(), entry.editorOpen);
        EXPECT_EQ(editor && editor->isVisible(), entry.editorVisible);
        EXPECT_EQ(fixture->scene().activationPolicy(), entry.policy);
        // An editor that outlived its command is closed, and its deletion awaited, so that the
        // next row, which opens the same key, doesn't start with this one.
        if (editor) {
            fixture->scene().setActivationPolicy(P::regular);
            editor->close();
            test::waitUntil([&] { return editor.isNull(); });
        }
    }
}

// Same preferences as the row "background, quit from main", which expects 0 terminations and
// accessory. With the tray unavailable the outcome is 1 termination and the policy stays regular.
TEST_F(CommandsTest, QuitToTheBackgroundWithoutAVisibleTrayEndsTheProgram)
{
    fixture->scene().setShowMenuBarExtra(true);
    SharedPreferences::menuBarExtraInBackground.set(true);
    fixture->tray->trayAvailable = false;
    trigger(main, MacApplicationCommands::quitName);
    EXPECT_TRUE(test::waitUntil([this] { return fixture->terminations == 1; }));
    EXPECT_EQ(fixture->scene().activationPolicy(), MacApplication::ActivationPolicy::regular);
}

TEST_F(CommandsTest, ComingBackFromTheTrayShowsTheWindowsItHid)
{
    fixture->scene().setShowMenuBarExtra(true);
    QPointer<QWidget> editor = editors->open({ 2 });
    // The policy change hides both windows before the call returns, so no wait is needed.
    fixture->scene().setActivationPolicy(MacApplication::ActivationPolicy::accessory);
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(fixture->scene().hasVisibleWindows());
    fixture->scene().setActivationPolicy(MacApplication::ActivationPolicy::regular);
    EXPECT_TRUE(editor->isVisible());
    // The main window comes back through showMainWindow, which also activates it.
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(showMainWindow());
    EXPECT_TRUE(main->isVisible());
}

// Stored numbers 0, 1 and 2 map to iconOnly, twoLines and oneLine; the others tried, 5, 7 and -1,
// fall back to twoLines.
TEST(SceneTest, StartUpLoadsThePreferencesOnceAndMapsTheSpeedDisplay)
{
    struct Case {
        qint64 stored;
        MenuBarExtraSpeedMode shown;
    };
    using M = MenuBarExtraSpeedMode;
    for (const Case& entry : { Case { 0, M::iconOnly }, Case { 1, M::twoLines }, Case { 2, M::oneLine }, Case { 5, M::twoLines },
             Case { 7, M::twoLines }, Case { -1, M::twoLines } }) {
        SCOPED_TRACE(entry.stored);
        // Stored before the scene is built, so that the start-up finds these values.
        SharedPreferences::menuBarExtraSpeedMode.set(entry.stored);
        SharedPreferences::showMenuBarExtra.set(true);
        SceneFixture fixture;
        test::await(fixture.scene().startUp());
        // The second start-up must still finish, but without making another tray item: made stays
        // 1.
        test::await(fixture.scene().startUp());
        EXPECT_EQ(fixture.tray->made, 1);
        EXPECT_TRUE(fixture.tray->shown);
        // Guards last(), which must not be called on an empty list.
        ASSERT_FALSE(fixture.tray->speedModes.isEmpty());
        EXPECT_EQ(fixture.tray->speedModes.last(), entry.shown);
        EXPECT_GE(fixture.tray->restarts, 1);
        EXPECT_EQ(fixture.scene().menuBarExtraSpeedMode(), entry.shown);
        // Loading the value writes the same value back, in the background.
        BlockingIO::pool()->waitForDone(5000);
        // The fallback affects only what is shown: a stored 5 appears as twoLines yet remains 5
        // and is not replaced by 1.
        EXPECT_EQ(SharedPreferences::menuBarExtraSpeedMode.get(), entry.stored);
    }
}

TEST(SceneTest, PreferenceChangesDriveTheTrayItemAndAreStored)
{
    SharedPreferences::showMenuBarExtra.set(false);
    SceneFixture fixture;
    // Before the start-up there is no tray item: a change is only stored.
    fixture.scene().setShowMenuBarExtra(true);
    EXPECT_EQ(fixture.tray->made, 0);
    // The write happens in the background. Waiting for it also keeps it from landing after the
    // reset to false on the next line.
    EXPECT_TRUE(test::waitUntil([] { return SharedPreferences::showMenuBarExtra.get(); }));
    SharedPreferences::showMenuBarExtra.set(false);

    test::await(fixture.scene().startUp());
    // The start-up takes the stored false over the true set on the scene earlier.
    EXPECT_FALSE(fixture.scene().showMenuBarExtra());
    EXPECT_FALSE(fixture.tray->shown);
    fixture.scene().setShowMenuBarExtra(true);
    // Once started, the tray item follows at once, while the stored values are polled for below.
    EXPECT_TRUE(fixture.tray->shown);
    EXPECT_TRUE(fixture.scene().trayItemVisible());
    fixture.scene().setMenuBarExtraSpeedMode(MenuBarExtraSpeedMode::oneLine);
    EXPECT_EQ(fixture.tray->speedModes.last(), MenuBarExtraSpeedMode::oneLine);
    EXPECT_TRUE(test::waitUntil([] {
        // 2 is the stored form of oneLine.
        return SharedPreferences::showMenuBarExtra.get() && SharedPreferences::menuBarExtraSpeedMode.get() == 2;
    }));
    fixture.scene().setShowMenuBarExtra(false);
    EXPECT_FALSE(fixture.tray->shown);
    EXPECT_FALSE(fixture.scene().trayItemVisible());
}

// Contrasts default-built environment values, which keep true and twoLines whatever is written,
// with those the scene provides, whose setters change the scene and its tray item.
TEST(SceneTest, EnvironmentDefaultsIgnoreWritesAndTheScenesBindingsWriteThrough)
{
    KelvraEnvironmentValues defaults;
    defaults.showMenuBarExtra.setValue(false);
    defaults.menuBarExtraSpeedMode.setValue(MenuBarExtraSpeedMode::oneLine);
    EXPECT_TRUE(defaults.showMenuBarExtra.value());
    EXPECT_EQ(defaults.menuBarExtraSpeedMode.value(), MenuBarExtraSpeedMode::twoLines);
    QObject context;
    // The returned handle converts to false: the defaults never change, so nothing is connected.
    EXPECT_FALSE(bool(defaults.showMenuBarExtra.onChange(&context, [] {})));

    // Starts from false so that writing true below is a real change, which must notify once.
    SharedPreferences::showMenuBarExtra.set(false);
    SceneFixture fixture;
    test::await(fixture.scene().startUp());
    // Const applies only to the set of bindings; setValue on them still reaches the scene.
    const KelvraEnvironmentValues provided = fixture.scene().environmentValues();
    int changes = 0;
    provided.showMenuBarExtra.onChange(&context, [&changes] { ++changes; });
    EXPECT_FALSE(provided.showMenuBarExtra.value());
    provided.showMenuBarExtra.setValue(true);
    EXPECT_TRUE(fixture.scene().showMenuBarExtra());
    EXPECT_TRUE(fixture.tray->shown);
    EXPECT_EQ(changes, 1);
    provided.menuBarExtraSpeedMode.setValue(MenuBarExtraSpeedMode::iconOnly);
    EXPECT_EQ(fixture.scene().menuBarExtraSpeedMode(), MenuBarExtraSpeedMode::iconOnly);
    EXPECT_EQ(fixture.tray->speedModes.last(), MenuBarExtraSpeedMode::iconOnly);
}

} // namespace
} // namespace kelvra::test

// The scene's parts on their own: the activation that hides the program to the tray and
// brings its windows back, and the tray item with its two preferences.

#include "Library/core/BlockingIO.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "MacLibrary/MacApplicationActivation.h"
#include "MacLibrary/MacApplicationTray.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

// MacApplicationActivation remembers which windows it hid itself, and setAccessory returns whether
// the state changed. The test walks regular, accessory and regular again, with a main window, a
// second window, a window deleted in between and one that was never shown.
TEST(SceneActivation, AnAccessoryHidesTheProgramWindowsAndComingBackShowsAllButTheMain)
{
    QWidget main;
    QWidget editor;
    // Never shown, so it tells "bring back what was hidden" apart from "show every window".
    QWidget hiddenBefore;
    auto* gone = new QWidget;
    main.show();
    editor.show();
    gone->show();

    MacApplicationActivation activation;
    EXPECT_FALSE(activation.setAccessory(false, &main)) << "already regular";
    EXPECT_TRUE(activation.setAccessory(true, &main));
    EXPECT_TRUE(activation.isAccessory());
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(editor.isVisible());
    EXPECT_FALSE(gone->isVisible());
    // Asking for the state already held reports false, just as the first call did for regular.
    EXPECT_FALSE(activation.setAccessory(true, &main));

    // A window closed for good while hidden is simply not shown again.
    delete gone;
    EXPECT_TRUE(activation.setAccessory(false, &main));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_FALSE(main.isVisible()) << "the main window comes back through showMainWindow";
    EXPECT_FALSE(hiddenBefore.isVisible()) << "only what it hid comes back";
}

TEST(SceneTray, StartMapsTheStoredSpeedWithoutWritingItAndChangesAreStoredAndApplied)
{
    SharedPreferences::showMenuBarExtra.set(true);
    // No mode matches 7, so start has to fall back to twoLines.
    SharedPreferences::menuBarExtraSpeedMode.set(7);
    auto record = std::make_shared<FakeStatusItem::Record>();
    MacApplicationTray tray([record](ExtensionEnvironments&) { return std::make_unique<FakeStatusItem>(record); });
    QSignalSpy speedChanges(&tray, &MacApplicationTray::speedModeChanged);

    // Before the start there is no item: a change is only stored.
    tray.setSpeedMode(MenuBarExtraSpeedMode::iconOnly);
    EXPECT_EQ(record->made, 0);
    // The write lands some time after the call, hence the polling. It has to be seen before 7 is
    // put back, or it could overwrite the value that start is meant to read.
    EXPECT_TRUE(waitUntil([] { return SharedPreferences::menuBarExtraSpeedMode.get() == 0; }));
    SharedPreferences::menuBarExtraSpeedMode.set(7);

    ExtensionEnvironments environments;
    tray.start(environments);
    EXPECT_EQ(record->made, 1);
    EXPECT_TRUE(record->shown);
    EXPECT_EQ(tray.speedMode(), MenuBarExtraSpeedMode::twoLines);
    // Only the mode chosen at the start reaches the item; the earlier iconOnly was set before
    // there was one.
    EXPECT_EQ(record->speedModes, QList<MenuBarExtraSpeedMode> { MenuBarExtraSpeedMode::twoLines });
    // One change to iconOnly before the start, and one from iconOnly to twoLines during it.
    EXPECT_EQ(speedChanges.count(), 2);
    // Lets work queued on the pool finish, so that a write made by start would already show in the
    // check below.
    BlockingIO::pool()->waitForDone(5000);
    EXPECT_EQ(SharedPreferences::menuBarExtraSpeedMode.get(), 7) << "an unknown stored value stays as it was";
    EXPECT_TRUE(tray.itemVisible());

    tray.setSpeedMode(MenuBarExtraSpeedMode::twoLines);
    EXPECT_EQ(speedChanges.count(), 2) << "the same mode changes nothing";
    tray.setShowMenuBarExtra(false);
    EXPECT_FALSE(record->shown);
    EXPECT_FALSE(tray.itemVisible());
    EXPECT_TRUE(waitUntil([] { return !SharedPreferences::showMenuBarExtra.get(); }));
}

} // namespace
} // namespace kelvra::test

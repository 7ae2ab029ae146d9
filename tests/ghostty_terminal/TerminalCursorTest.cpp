// The cursor: its shape and whether and when it blinks.

#include "GhosttyTerminal/TerminalCursor.h"
#include "GhosttyTerminal/TerminalKitSettings.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using Shape = TerminalRenderer::CursorShape;

// The steps share one cursor and depend on their order: each check starts from the focus,
// visibility and blink phase that the calls before it left behind.
TEST(TerminalCursor, BlinksOnlyWhileFocusedOnScreenShownAndAskedTo)
{
    TerminalKitSettings settings;
    settings.cursorBlink = true;
    int blinks = 0;
    // The callback does nothing but count, so a count above zero shows that a phase change was
    // reported.
    TerminalCursor cursor([&] { ++blinks; });
    cursor.track();
    EXPECT_FALSE(cursor.isBlinking()) << "not focused";
    cursor.setFocused(true, settings);
    EXPECT_TRUE(cursor.isBlinking());
    // The macro keeps running the event loop while it waits, which gives the blink time to reach
    // its off phase.
    QTRY_VERIFY(!cursor.blinkOn());
    EXPECT_GT(blinks, 0);
    EXPECT_FALSE(cursor.drawn(settings)) << "the off phase hides it";

    // No events run between the wait and this call, so the cursor is still in its off phase and
    // stopping the blink changes what is drawn.
    EXPECT_TRUE(cursor.setOnScreen(false, settings)) << "the stop shows the cursor again";
    EXPECT_TRUE(cursor.blinkOn());
    EXPECT_FALSE(cursor.isBlinking());
    EXPECT_FALSE(cursor.setOnScreen(true, settings));
    EXPECT_TRUE(cursor.isBlinking());
    EXPECT_TRUE(cursor.setVisible(false, settings));
    EXPECT_FALSE(cursor.drawn(settings));
    cursor.setVisible(true, settings);
    EXPECT_TRUE(cursor.programBlink(false, settings)) << "the program's choice wins over the settings'";
    EXPECT_FALSE(cursor.isBlinking());
    EXPECT_TRUE(cursor.drawn(settings));
    cursor.programBlink(true, settings);
    EXPECT_TRUE(cursor.update(settings, true)) << "a shut-down surface stops blinking";
}

TEST(TerminalCursor, TheProgramsShapeWinsOnceTrackedAndAnUnfocusedCursorIsHollow)
{
    TerminalKitSettings settings;
    settings.cursorStyle = TerminalCursorStyle::bar;
    TerminalCursor cursor([] { });
    cursor.setFocused(true, settings);
    // The same shape is sent before and after track(), so tracking alone accounts for the
    // different results.
    cursor.programShape(VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_EQ(cursor.shape(settings), Shape::bar) << "libvterm's defaults while it resets are no choice";
    cursor.track();
    cursor.programShape(VTERM_PROP_CURSORSHAPE_UNDERLINE);
    EXPECT_EQ(cursor.shape(settings), Shape::underline);
    cursor.programShape(VTERM_PROP_CURSORSHAPE_BLOCK);
    EXPECT_EQ(cursor.shape(settings), Shape::block);
    // The program's block shape is still in force here, and losing focus overrides it.
    cursor.setFocused(false, settings);
    EXPECT_EQ(cursor.shape(settings), Shape::hollow);
}

// What a terminal shows of its lines and what must be drawn again.

#include "GhosttyTerminal/TerminalViewport.h"

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Runs one whole drawing pass and returns the view rows that needed it. Taking a row also clears
// its mark, so a second pass with no change in between returns nothing.
std::vector<int> drawnRows(TerminalViewport& viewport, int rows)
{
    std::vector<int> drawn;
    viewport.beginDraw();
    for (int row = 0; row < rows; ++row) {
        if (viewport.takeRow(row)) {
            drawn.push_back(row);
        }
    }
    viewport.endDraw();
    return drawn;
}

} // namespace

TEST(TerminalViewport, ChangedScreenRowsAreDrawnWhereTheViewShowsThem)
{
    TerminalViewport viewport;
    viewport.setRows(4);
    EXPECT_EQ(drawnRows(viewport, 4), (std::vector<int> { 0, 1, 2, 3 })) << "everything at first";
    EXPECT_TRUE(drawnRows(viewport, 4).empty());
    viewport.markScreenRow(1);
    // Rows 7 and -1 lie outside the four rows of the screen and must be ignored.
    viewport.markScreenRow(7);
    viewport.markScreenRow(-1);
    EXPECT_EQ(drawnRows(viewport, 4), (std::vector<int> { 1 }));

    ASSERT_TRUE(viewport.scroll(2, 10));
    EXPECT_EQ(drawnRows(viewport, 4).size(), 4u) << "a scroll redraws the view";
    // With the view two rows back, screen row 1 appears at view row 1 + 2 = 3, the last one. Row 2
    // would be at 4, below the view.
    viewport.markScreenRow(1);
    viewport.markScreenRow(2);
    EXPECT_EQ(drawnRows(viewport, 4), (std::vector<int> { 3 })) << "screen row 1 shows two rows lower; row 2 is out of view";
}

TEST(TerminalViewport, ScrollingStaysWithinTheScrollbackAndReadingBackHoldsTheLines)
{
    TerminalViewport viewport;
    viewport.setRows(3);
    EXPECT_FALSE(viewport.scroll(-1, 10)) << "already at the bottom";
    // Asking for 50 rows with 10 in the scrollback stops at 10. The top line among 100 is then 100
    // - 10 = 90.
    EXPECT_TRUE(viewport.scroll(50, 10));
    EXPECT_EQ(viewport.offset(), 10);
    EXPECT_EQ(viewport.topLine(100), 90);
    // The argument is the scrollback's size after the push. The offset grows with it to keep the
    // same lines in view, but cannot exceed it: a second push at 11 leaves 11.
    viewport.linePushed(11);
    EXPECT_EQ(viewport.offset(), 11) << "output goes on below the lines being read";
    viewport.linePushed(11);
    EXPECT_EQ(viewport.offset(), 11) << "no further back than the scrollback";
    // A scrollback cut to four lines pulls the offset back with it.
    viewport.clamp(4);
    EXPECT_EQ(viewport.offset(), 4);
    EXPECT_TRUE(viewport.toBottom());
    EXPECT_EQ(viewport.offset(), 0);
    viewport.linePushed(12);
    EXPECT_EQ(viewport.offset(), 0) << "at the bottom the view follows the output";
}

TEST(TerminalViewport, TheFrameHasThePixelSizeWithinLimits)
{
    // A side of 0 gives no frame. 32768 is the widest that is made, and one pixel more leaves the
    // frame null.
    const struct {
        quint32 width;
        quint32 height;
        bool made;
    } cases[] = { { 800, 480, true }, { 0, 480, false }, { 32768, 1, true }, { 32769, 1, false } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.width) + "x" + std::to_string(entry.height));
        TerminalViewport viewport;
        viewport.setFrameSize(entry.width, entry.height);
        EXPECT_EQ(!viewport.frame().isNull(), entry.made);
        if (entry.made) {
            EXPECT_EQ(viewport.frame().size(), QSize(int(entry.width), int(entry.height)));
        }
    }
}

// What a terminal view keeps of the user's pointer selection.

#include "GhosttyTerminal/TerminalPointerSelection.h"

#include <gtest/gtest.h>

using namespace kelvra;
using Hit = TerminalPointerSelection::Hit;

// Follows a pointer selection from press through move to release, and the menu held back for a
// right click. The rectangle between the press and the latest point is grown by two on each side,
// and hit tests allow four more beyond that. A new press starts over, and it also drops a held
// menu.
TEST(TerminalPointerSelection, ADragLeavesItsRectangleAndAClickLeavesNone)
{
    TerminalPointerSelection selection;
    EXPECT_EQ(selection.hit({ 5, 5 }), Hit::noDrag);
    selection.moved({ 50, 50 });
    EXPECT_FALSE(selection.lastRect()) << "a move without a press draws nothing";

    selection.pressed({ 100, 40 });
    selection.moved({ 20, 10 });
    EXPECT_EQ(selection.lastRect(), QRectF(18, 8, 84, 34));
    selection.released({ 30, 12 });
    EXPECT_FALSE(selection.startPoint());
    // Press (100, 40) and release (30, 12) span 70 by 28, so two more on each side give 74 by 32
    // from (28, 10). The margin of four then makes hits run from (24, 6) up to, but not including,
    // (106, 46).
    EXPECT_EQ(selection.lastRect(), QRectF(28, 10, 74, 32));
    const struct {
        QPointF point;
        Hit hit;
    } cases[] = {
        { { 24, 6 }, Hit::inside }, // the margin's minimum corner
        { { 106, 46 }, Hit::outside }, // the maximum edges hold no points
        { { 105.5, 45.5 }, Hit::inside },
        { { 60, 60 }, Hit::outside },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.point.x()) + "," + std::to_string(entry.point.y()));
        EXPECT_EQ(selection.hit(entry.point), entry.hit);
    }

    selection.pressed({ 200, 200 });
    // One point of movement each way is still a click, and the rectangle of the earlier drag is
    // gone too.
    selection.released({ 201, 201 });
    EXPECT_EQ(selection.hit({ 200, 200 }), Hit::noDrag) << "a click is no drag";
}

TEST(TerminalPointerSelection, AHeldRightClickOpensTheMenuOnceUnlessAPressCameBetween)
{
    TerminalPointerSelection selection;
    EXPECT_FALSE(selection.takeHeldMenu());
    selection.holdMenu({ 3, 4 });
    EXPECT_TRUE(selection.takeHeldMenu());
    EXPECT_FALSE(selection.takeHeldMenu());
    // Held afresh, because the takes above used up the first one; the press is then what drops it.
    selection.holdMenu({ 3, 4 });
    selection.pressed({ 3, 4 });
    EXPECT_FALSE(selection.takeHeldMenu());
}

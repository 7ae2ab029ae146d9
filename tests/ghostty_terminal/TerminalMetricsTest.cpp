// The measures of a terminal: its grid from the view's size and the cell under a point.

#include "GhosttyTerminal/TerminalMetrics.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kelvra;

TEST(TerminalMetrics, TheGridFitsTheViewAndTheCellUnderAPointStaysOnIt)
{
    TerminalKitSettings settings;
    settings.paddingX = 3;
    settings.paddingY = 5;
    TerminalMetrics metrics(settings, 2, 0);
    metrics.configure();
    const TerminalRenderer::CellMetrics cell = metrics.cell();
    EXPECT_EQ(metrics.paddingX(), 6);
    EXPECT_EQ(metrics.paddingY(), 10);
    // The width is one pixel short of an 81st column, and a partial cell does not count. The
    // padding is taken off on both sides.
    EXPECT_EQ(metrics.gridFor(6 * 2 + cell.width * 80 + cell.width - 1, 10 * 2 + cell.height * 24), QPoint(80, 24));
    EXPECT_EQ(metrics.gridFor(0, 0), QPoint(1, 1)) << "at least one cell";

    // Points are logical: the scale of 2 doubles them into pixels.
    const double x = (6 + cell.width * 3.5) / 2;
    // Half a cell is added in each direction to hit the middle of column 3 and row 1, away from
    // rounding at the edges.
    const double y = (10 + cell.height * 1.5) / 2;
    // The size goes in as rows, then columns, but the point comes back as column, then row.
    EXPECT_EQ(metrics.cellAt(x, y, 24, 80), QPoint(3, 1));
    EXPECT_EQ(metrics.cellAt(-100, 1e9, 24, 80), QPoint(0, 23)) << "clamped to the grid";
    // Not a number cannot be clamped to any cell, so there is no result.
    EXPECT_EQ(metrics.cellAt(std::numeric_limits<double>::quiet_NaN(), 0, 24, 80), std::nullopt);
}

TEST(TerminalMetrics, OnlyAPositiveScaleThatDiffersIsAChange)
{
    TerminalMetrics metrics({}, -1, std::numeric_limits<float>::infinity());
    EXPECT_EQ(metrics.scale(), 1) << "a scale that is no positive number is 1";
    EXPECT_FALSE(metrics.setScale(1));
    EXPECT_FALSE(metrics.setScale(0));
    EXPECT_FALSE(metrics.setScale(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(metrics.setScale(1.5));
    EXPECT_TRUE(metrics.setPixelSize(10, 10));
    EXPECT_FALSE(metrics.setPixelSize(10, 10));
    // At the scale of 1.5 the pixels 3, 30 and 15 become 2, 20 and 10.
    EXPECT_EQ(metrics.logical(QRect(0, 3, 30, 15)), QRectF(0, 2, 20, 10));
}

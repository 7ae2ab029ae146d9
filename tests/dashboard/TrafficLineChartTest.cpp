// The line chart's geometry: the scale top and where each value lands.

#include "ApplicationLibrary/engine/TrafficLineChart.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace kelvra::test {

TEST(TrafficLineChartTest, pointsOfTheWorkedCases)
{
    struct Case {
        const char* name;
        QList<double> data;
        QSizeF size;
        QList<QPointF> points;
    };
    // Values spread evenly over the width, and y is height - value / top * height, where the top
    // is 1.2 times the largest value but at least 1. For 0, 50, 100 the top is 120, so 50 lands at
    // 60 - 25 = 35. Fewer than two values give no points.
    const QList<Case> cases {
        { "empty", {}, { 300, 60 }, {} },
        { "one value", { 5 }, { 300, 60 }, {} },
        { "zeros on the bottom edge", { 0, 0, 0 }, { 300, 60 }, { { 0, 60 }, { 150, 60 }, { 300, 60 } } },
        { "0, 50, 100", { 0, 50, 100 }, { 300, 60 }, { { 0, 60 }, { 150, 35 }, { 300, 10 } } },
        { "small values keep a top of 1", { 0, 0.5 }, { 300, 60 }, { { 0, 60 }, { 300, 30 } } },
        { "negative like zero", { -4, 1 }, { 100, 60 }, { { 0, 60 }, { 100, 10 } } },
        { "largest last ends a sixth below the top", { 1, 2, 3 }, { 200, 120 }, { { 0, 120 - 120.0 / 3.6 }, { 100, 120 - 120.0 / 1.8 }, { 200, 20 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QPointF> points = TrafficLineChart::points(c.data, c.size);
        // Sizes are asserted first because the loop indexes both lists with the same i.
        ASSERT_EQ(points.size(), c.points.size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x(), c.points[i].x(), 1e-9);
            EXPECT_NEAR(points[i].y(), c.points[i].y(), 1e-9);
        }
    }
    EXPECT_DOUBLE_EQ(TrafficLineChart::scaleTop({ 0, 50, 100 }), 120);
    // 0.5 * 1.2 would be 0.6, so the lower limit of 1 applies.
    EXPECT_DOUBLE_EQ(TrafficLineChart::scaleTop({ 0, 0.5 }), 1);
}

TEST(TrafficLineChartTest, drawsOnlyTheGridWithoutTwoValues)
{
    for (const QList<double>& data : { QList<double> {}, QList<double> { 7 } }) {
        TrafficLineChart chart(data, Qt::red, Qt::blue, 60);
        chart.resize(120, 60);
        QImage image(chart.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // Without the window background flag the image stays transparent wherever the chart paints
        // nothing.
        chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        bool red = false;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Red is the colour passed for the line; the blue and the transparent background
                // have no red part, so one reddish pixel means a line was drawn.
                red = red || qRed(image.pixel(x, y)) > 0;
            }
        }
        EXPECT_FALSE(red);
        // The top grid line is dashed: 5 on, 5 off.
        EXPECT_GT(qAlpha(image.pixel(2, 0)), 0);
        // Column 7 lies in the first gap, columns 5 to 9, while column 2 lies in the first dash,
        // columns 0 to 4.
        EXPECT_EQ(qAlpha(image.pixel(7, 0)), 0);
    }
}

} // namespace kelvra::test

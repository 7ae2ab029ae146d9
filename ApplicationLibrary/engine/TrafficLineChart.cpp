/*
 * Draws a series as a scaled line with a tinted area below it. Setters store new values and
 * schedule a repaint; paintEvent then asks points() for the geometry, which takes its scale from
 * scaleTop(). Both helpers are static and depend only on their arguments, so the scale follows the
 * data at each paint.
 */
#include "ApplicationLibrary/engine/TrafficLineChart.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kelvra {

// The height must be at least 1, because paintEvent clamps the grid lines between 0.5 and height -
// 0.5.
TrafficLineChart::TrafficLineChart(QList<double> data, QColor lineColor, QColor gridColor, int chartHeight, QWidget* parent)
    : QWidget(parent), m_data(std::move(data)), m_lineColor(lineColor), m_gridColor(gridColor)
{
    setFixedHeight(chartHeight);
    setMinimumWidth(60);
}

void TrafficLineChart::setData(QList<double> data)
{
    if (data != m_data) {
        m_data = std::move(data);
        update();
    }
}

void TrafficLineChart::setLineColor(QColor color)
{
    m_lineColor = color;
    update();
}

// Values that are not finite are skipped. For 10 and 50 the top is 60; an empty or all-zero series
// gives 1, which keeps the division in points() away from zero.
double TrafficLineChart::scaleTop(const QList<double>& data)
{
    double largest = 0;
    for (const double value : data) {
        if (std::isfinite(value)) {
            largest = std::max(largest, value);
        }
    }
    return std::max(1.0, largest * 1.2);
}

// With 0, 30 and 50 in a 120 by 60 chart the top is 60, so the points are (0, 60), (60, 30) and
// (120, 10). A value that is not finite keeps its place and lands on the bottom edge.
QList<QPointF> TrafficLineChart::points(const QList<double>& data, QSizeF size)
{
    QList<QPointF> points;
    // A single value would make the divisor size - 1 zero.
    if (data.size() < 2) {
        return points;
    }
    const double top = scaleTop(data);
    points.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        const double ratio = std::isfinite(data[i]) ? data[i] / top : 0.0;
        const double fraction = ratio <= 0 ? 1.0 : 1.0 - std::min(ratio, 1.0);
        points.append(QPointF(size.width() * double(i) / double(data.size() - 1), fraction * size.height()));
    }
    return points;
}

void TrafficLineChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = this->width();
    const double height = this->height();
    QPen grid(m_gridColor, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    grid.setDashPattern({ 5, 5 });
    painter.setPen(grid);
    for (const double fraction : { 0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0 }) {
        // Half a pixel in, so the edge lines are not cut in half.
        const double y = std::clamp(fraction * height, 0.5, height - 0.5);
        painter.drawLine(QPointF(0, y), QPointF(width, y));
    }
    const QList<QPointF> points = TrafficLineChart::points(m_data, QSizeF(width, height));
    if (points.isEmpty()) {
        return;
    }
    QPainterPath line;
    line.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        line.lineTo(points[i]);
    }
    painter.setPen(QPen(m_lineColor, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(line);
    // The copy is taken down to the bottom corners and closed, leaving the stroked line without
    // those edges.
    QPainterPath area = line;
    area.lineTo(points.last().x(), height);
    area.lineTo(0, height);
    area.closeSubpath();
    QColor fill = m_lineColor;
    fill.setAlphaF(0.1);
    painter.fillPath(area, fill);
}

} // namespace kelvra

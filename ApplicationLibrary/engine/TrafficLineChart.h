#pragma once
// A small line chart of a series, oldest value on the left: four dashed grid lines (top,
// one third, two thirds, bottom) and, from two values on, the line over a faint fill. The
// scale runs from 0 to the larger of 1 and 1.2 times the largest value.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

namespace kelvra {

class TrafficLineChart : public QWidget {
    Q_OBJECT

public:
    TrafficLineChart(QList<double> data, QColor lineColor, QColor gridColor, int chartHeight, QWidget* parent = nullptr);

    void setData(QList<double> data);
    void setLineColor(QColor color);
    const QList<double>& data() const { return m_data; }
    QColor lineColor() const { return m_lineColor; }

    // The top of the scale: the larger of 1 and 1.2 times the largest value.
    static double scaleTop(const QList<double>& data);
    // Where the values land in a chart of `size` (y down): the first on the left edge, the
    // last on the right, zero and below on the bottom edge, none above the top; none for
    // fewer than two values.
    static QList<QPointF> points(const QList<double>& data, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> m_data;
    QColor m_lineColor;
    QColor m_gridColor;
};

} // namespace kelvra

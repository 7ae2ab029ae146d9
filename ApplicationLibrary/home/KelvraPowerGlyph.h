#pragma once
// The power symbol inside the connect button: a ring open at the top and a stem through the
// gap, stroked in one colour and sized by the box it is drawn in (the ring's radius follows
// the width, its centre and the stem the height).

#include <QColor>
#include <QLineF>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace kelvra {

class KelvraPowerGlyph {
public:
    KelvraPowerGlyph() = delete;

    static constexpr qreal lineWidth = 2.4;

    // In a box with its top-left corner at `box`'s, y growing downwards.
    static QPainterPath ring(const QRectF& box);
    static QLineF stem(const QRectF& box);
    static void paint(QPainter& painter, const QRectF& box, const QColor& color);
};

} // namespace kelvra

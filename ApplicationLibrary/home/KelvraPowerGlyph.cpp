#include "ApplicationLibrary/home/KelvraPowerGlyph.h"

#include <QPainter>

namespace kelvra {

QPainterPath KelvraPowerGlyph::ring(const QRectF& box)
{
    const QPointF centre = box.topLeft() + QPointF(0.5 * box.width(), 0.54 * box.height());
    const qreal radius = 0.34 * box.width();
    const QRectF circle(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    // From 42 degrees above the right, down round the bottom, to 42 degrees above the left:
    // Qt counts anticlockwise with y up, so the sweep is negative.
    QPainterPath path;
    path.arcMoveTo(circle, 42);
    path.arcTo(circle, 42, -264);
    return path;
}

QLineF KelvraPowerGlyph::stem(const QRectF& box)
{
    const qreal x = box.left() + 0.5 * box.width();
    return { QPointF(x, box.top() + 0.08 * box.height()), QPointF(x, box.top() + 0.46 * box.height()) };
}

void KelvraPowerGlyph::paint(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    painter.strokePath(ring(box), pen);
    painter.setPen(pen);
    painter.drawLine(stem(box));
    painter.restore();
}

} // namespace kelvra

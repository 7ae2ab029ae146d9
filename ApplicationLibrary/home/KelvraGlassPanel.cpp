/*
 * Paints a rounded glass surface in layers from the bottom up: base fill, accent glow, rim, inner
 * bevel and accent ring. The order matters, since the strokes have to lie over the fills. The
 * layers share one outline, except the bevel, which follows a slightly smaller one. No state is
 * kept between calls, and the painter's own state is saved first and restored at the end.
 */
#include "ApplicationLibrary/home/KelvraGlassPanel.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kelvra {
namespace {

bool isClear(const QColor& color) { return color.alpha() == 0; }

QPainterPath rounded(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    // The radius stays between zero and half the shorter side: a 100 by 20 rectangle with radius
    // 16 gets 10. The floor also catches the bevel's radius, which is -1 for a panel with square
    // corners.
    const qreal r = qMax<qreal>(0, qMin(radius, qMin(rect.width(), rect.height()) / 2));
    path.addRoundedRect(rect, r, r);
    return path;
}

} // namespace

QGradientStops KelvraGlassPanel::ringStops(const QColor& accent)
{
    // Clockwise from three o'clock: 0.72, 0.16, clear, 0.42, 0.72; Qt goes anticlockwise.
    const QColor design[] = { KelvraColors::scaledAlpha(accent, 0.72), KelvraColors::scaledAlpha(accent, 0.16), QColor(Qt::transparent), KelvraColors::scaledAlpha(accent, 0.42), KelvraColors::scaledAlpha(accent, 0.72) };
    QGradientStops stops;
    for (int index = 4; index >= 0; --index) {
        // Walking the design backwards reverses the direction while the positions still rise:
        // index 4 lands at 0 with 0.72, index 3 at 0.25 with 0.42, index 1 at 0.75 with 0.16.
        // Equal first and last stops close the ring without a seam.
        stops.append({ 1.0 - index / 4.0, design[index] });
    }
    return stops;
}

void KelvraGlassPanel::paint(QPainter& painter, const QRectF& bounds, const QColor& accent, qreal cornerRadius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = rounded(bounds, cornerRadius);
    const QColor tint = isClear(accent) ? QColor(Qt::transparent) : accent;

    QLinearGradient base(bounds.topLeft(), bounds.bottomRight());
    base.setStops({ { 0.0, KelvraColors::rgba(0.23, 0.26, 0.28, 0.35) }, { 0.5, KelvraColors::rgba(0.16, 0.18, 0.19, 0.22) }, { 1.0, KelvraColors::rgba(0.086, 0.102, 0.114, 0.40) } });
    painter.fillPath(shape, base);
    QRadialGradient glow(QPointF(bounds.left() + 0.5 * bounds.width(), bounds.top() + 0.72 * bounds.height()), glowRadius);
    glow.setStops({ { 0.0, KelvraColors::scaledAlpha(tint, 0.13) }, { 0.5, KelvraColors::scaledAlpha(tint, 0.04) }, { 1.0, QColor(Qt::transparent) } });
    painter.fillPath(shape, glow);

    QLinearGradient rim(bounds.topLeft(), bounds.bottomRight());
    rim.setStops({ { 0.0, KelvraColors::rgba(1, 1, 1, 0.78) }, { 1.0 / 3, KelvraColors::rgba(1, 1, 1, 0.15) }, { 2.0 / 3, KelvraColors::scaledAlpha(tint, 0.14) }, { 1.0, KelvraColors::rgba(0, 0, 0, 0.82) } });
    painter.strokePath(shape, QPen(QBrush(rim), rimWidth));

    const QRectF bevelRect = bounds.adjusted(bevelInset, bevelInset, -bevelInset, -bevelInset);
    QLinearGradient bevel(bounds.topLeft(), bounds.bottomLeft());
    bevel.setStops({ { 0.0, KelvraColors::rgba(1, 1, 1, 0.34) }, { 1.0 / 3, KelvraColors::rgba(1, 1, 1, 0.055) }, { 2.0 / 3, QColor(Qt::transparent) }, { 1.0, KelvraColors::rgba(0, 0, 0, 0.34) } });
    // The radius shrinks with the inset so that the bevel's corners stay close to parallel with
    // the rim's.
    painter.strokePath(rounded(bevelRect, cornerRadius - 1), QPen(QBrush(bevel), bevelWidth));

    if (!isClear(accent)) {
        QConicalGradient ring(bounds.center(), 0);
        ring.setStops(ringStops(accent));
        painter.strokePath(shape, QPen(QBrush(ring), ringWidth));
    }
    painter.restore();
}

} // namespace kelvra

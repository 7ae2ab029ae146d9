/*
 * Paints a rounded panel with a diagonal gradient and a thin border behind one content widget.
 * paintEvent passes the widget's rectangle, radius and accent to the static paint, which takes its
 * colours from gradientStops and borderColor. Both of these test the accent with isClear to choose
 * the neutral look.
 */
#include "ApplicationLibrary/foundation/KelvraSharedGlassSurface.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvra {

namespace {

bool isClear(const QColor& color)
{
    // The match is exact: a colour counts as clear only if it equals Qt::transparent, which is
    // black at zero alpha.
    return color == QColor(Qt::transparent);
}

QColor withOpacity(const QColor& color, qreal opacity)
{
    QColor result = color;
    // Scales the colour's own alpha, so an accent at 0.5 with opacity 0.12 ends at 0.06.
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

} // namespace

KelvraSharedGlassSurface::KelvraSharedGlassSurface(QWidget* content, qreal cornerRadius, const QColor& accent, QWidget* parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
    , m_accent(accent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        layout->addWidget(content);
    }
}

QGradientStops KelvraSharedGlassSurface::gradientStops(const QColor& accent)
{
    return {
        {0.0, QColor::fromRgbF(1, 1, 1, 0.12f)},
        {1.0 / 3, isClear(accent) ? QColor(Qt::transparent) : withOpacity(accent, 0.12)},
        {2.0 / 3, QColor::fromRgbF(0.14f, 0.16f, 0.18f, 0.54f)},
        {1.0, QColor::fromRgbF(0, 0, 0, 0.20f)},
    };
}

QColor KelvraSharedGlassSurface::borderColor(const QColor& accent)
{
    return isClear(accent) ? QColor::fromRgbF(1, 1, 1, 0.34f) : withOpacity(accent, 0.72);
}

void KelvraSharedGlassSurface::paint(QPainter& painter, const QRectF& bounds, qreal cornerRadius, const QColor& accent)
{
    // Saving and restoring keeps the render hint from leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    QLinearGradient fill(bounds.topLeft(), bounds.bottomRight());
    fill.setStops(gradientStops(accent));
    painter.fillPath(shape, fill);

    // Inset by half the line so the whole border stays inside the panel.
    const qreal inset = borderWidth / 2;
    QPainterPath border;
    // With a 0.75 line the inset is 0.375, so radius 16 becomes 15.625; qMax stops a very small
    // radius from going negative.
    border.addRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), qMax<qreal>(0, cornerRadius - inset),
                          qMax<qreal>(0, cornerRadius - inset));
    QPen pen(borderColor(accent), borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(border, pen);
    painter.restore();
}

void KelvraSharedGlassSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_cornerRadius, m_accent);
}

KelvraSharedGlassSurface* kelvraGlassSurface(QWidget* content, qreal cornerRadius, const QColor& accent)
{
    // The surface has no parent yet, so the caller must give it one or delete it.
    return new KelvraSharedGlassSurface(content, cornerRadius, accent);
}

} // namespace kelvra

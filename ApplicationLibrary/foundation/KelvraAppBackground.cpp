/*
 * Paints a screen's backdrop in three layers: a base colour, a texture cropped to cover the area,
 * and a vertical shade. attach places the widget behind the screen's existing children and watches
 * the screen's resize events to keep the same size. Each resize drops the scaled texture, and the
 * next paint makes it again from the source image.
 */
#include "ApplicationLibrary/foundation/KelvraAppBackground.h"

#include "ApplicationLibrary/foundation/KelvraImageAssets.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace kelvra {

KelvraAppBackground::KelvraAppBackground(QWidget* parent, QGradientStops shade)
    : QWidget(parent)
    , m_shade(shade.isEmpty() ? standardShade() : std::move(shade))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // This promises Qt that each paint covers the whole widget, which the fill with the base
    // colour in paintEvent keeps.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

QGradientStops KelvraAppBackground::standardShade()
{
    return { { 0.0, QColor::fromRgbF(0, 0, 0, 0.04f) }, { 0.5, QColor::fromRgbF(0, 0, 0, 0.10f) },
        { 1.0, QColor::fromRgbF(0, 0, 0, 0.24f) } };
}

KelvraAppBackground* KelvraAppBackground::attach(QWidget* screen, QGradientStops shade)
{
    auto* background = new KelvraAppBackground(screen, std::move(shade));
    background->setGeometry(screen->rect());
    background->lower();
    screen->installEventFilter(background);
    return background;
}

bool KelvraAppBackground::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // The event is passed on, not consumed, so the screen still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

QColor KelvraAppBackground::baseColor()
{
    return QColor::fromRgbF(0.082f, 0.098f, 0.11f);
}

QRectF KelvraAppBackground::coverSourceRect(const QSizeF& imageSize, const QSizeF& area)
{
    if (imageSize.isEmpty() || area.isEmpty()) {
        return QRectF(QPointF(), imageSize);
    }
    // The larger ratio makes the image fill both directions and crops the excess evenly: a 200 by
    // 100 image in a 100 by 100 area gives scale 1 and the source rectangle from x 50 to 150.
    const qreal scale = qMax(area.width() / imageSize.width(), area.height() / imageSize.height());
    const QSizeF visible(area.width() / scale, area.height() / scale);
    return QRectF(QPointF((imageSize.width() - visible.width()) / 2, (imageSize.height() - visible.height()) / 2), visible);
}

void KelvraAppBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scaled = QPixmap();
}

void KelvraAppBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area(rect());
    painter.fillRect(area, baseColor());

    // Scaling the texture is the costly part; do it once per size.
    const QSize pixels = size() * devicePixelRatioF();
    // The comparison is in device pixels, so a move to a display with another pixel ratio also
    // renews the pixmap.
    if (m_scaled.size() != pixels && !pixels.isEmpty()) {
        const QImage& texture = KelvraImageAssets::graphiteBackground();
        // Rounding outward can reach past the image, and copying from there would bring in blank
        // pixels, hence the intersection.
        const QRect source = coverSourceRect(texture.size(), area.size()).toAlignedRect().intersected(texture.rect());
        m_scaled = QPixmap::fromImage(texture.copy(source).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(devicePixelRatioF());
    }
    painter.drawPixmap(QPointF(), m_scaled);

    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setStops(m_shade);
    painter.fillRect(area, shade);
}

} // namespace kelvra

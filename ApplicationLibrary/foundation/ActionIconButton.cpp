/*
 * Paints a symbol button by hand: first the shared surface background, then the tinted symbol,
 * then a focus ring when it has keyboard focus. Colours are read from the palette at each paint,
 * so nothing is cached between paints. Its size is fixed to that of the surface.
 */
#include "ApplicationLibrary/foundation/ActionIconButton.h"

#include "ApplicationLibrary/foundation/ActionIconSurface.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QPainter>

namespace kelvra {

ActionIconButton::ActionIconButton(const QString& systemImage, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemImage(systemImage)
{
    setFixedSize(ActionIconSurface::surfaceSize);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    if (action) {
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
}

QSize ActionIconButton::sizeHint() const
{
    return ActionIconSurface::surfaceSize;
}

void ActionIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ActionIconSurface::paintBackground(painter, QRectF(rect()), palette());
    QColor ink = palette().color(QPalette::WindowText);
    if (isDown() || !isEnabled()) {
        ink.setAlphaF(0.5F);
    }
    const QPixmap symbol = KelvraIcons::tintedPixmap(m_systemImage, ink, QSize(symbolSize, symbolSize), devicePixelRatioF());
    // On a 44 by 32 button the symbol starts at (16, 10). The source rectangle covers the whole
    // pixmap in its own pixels, so a denser pixmap still fills the same 12 px target.
    const QRectF target(QPointF((width() - symbolSize) / 2.0, (height() - symbolSize) / 2.0), QSizeF(symbolSize, symbolSize));
    painter.drawPixmap(target, symbol, QRectF(symbol.rect()));
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half of the 1.5 px pen falls outside the path, so an inset of 0.75 keeps the ring
        // unclipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), ActionIconSurface::cornerRadius,
                                ActionIconSurface::cornerRadius);
    }
}

} // namespace kelvra

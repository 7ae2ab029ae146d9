/*
 * Paints a fixed-size icon button by hand and, when a menu is set, opens that menu on the press
 * instead of waiting for a click. Rotation is only a paint property: it turns the symbol, while
 * background, focus ring and click area stay put.
 */
#include "ApplicationLibrary/dashboard/DashboardIconButton.h"

#include "ApplicationLibrary/foundation/ActionIconSurface.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QMenu>
#include <QPainter>

namespace kelvra {

DashboardIconButton::DashboardIconButton(const QString& systemImage, QWidget* parent)
    : QAbstractButton(parent), m_systemImage(systemImage)
{
    setFixedSize(ActionIconSurface::surfaceSize);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, [this] {
        // Checked at press time, so setMenu may come later; once the menu is destroyed the pointer
        // is null and the button acts as a plain one.
        if (m_menu) {
            showMenu();
        }
    });
}

void DashboardIconButton::setRotation(qreal degrees)
{
    if (m_rotation != degrees) {
        m_rotation = degrees;
        update();
    }
}

void DashboardIconButton::setMenu(QMenu* menu) { m_menu = menu; }

void DashboardIconButton::showMenu()
{
    if (!m_menu) {
        return;
    }
    QPoint corner = mapToGlobal(QPoint(0, height() + 1));
    if (layoutDirection() == Qt::RightToLeft) {
        // Lines up the right edges: with a button 44 wide and a menu 200 wide, the menu starts 156
        // to the left of the button.
        corner = mapToGlobal(QPoint(width(), height() + 1)) - QPoint(m_menu->sizeHint().width(), 0);
    }
    m_menu->popup(corner);
    // The press that opened the menu ends in the menu, never as a click here.
    setDown(false);
}

QSize DashboardIconButton::sizeHint() const { return ActionIconSurface::surfaceSize; }

void DashboardIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    ActionIconSurface::paintBackground(painter, QRectF(rect()), palette());
    QColor ink = palette().color(QPalette::WindowText);
    if (isDown() || !isEnabled()) {
        ink.setAlphaF(0.5F);
    }
    const QPixmap symbol = KelvraIcons::tintedPixmap(m_systemImage, ink, QSize(symbolSize, symbolSize), devicePixelRatioF());
    painter.save();
    // With the origin at the centre, the rotation turns the symbol in place; it is then drawn from
    // -8 to 8 on both axes.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_rotation);
    // The whole pixmap is the source, so one rendered with more pixels for a dense screen still
    // fills 16 by 16 logical pixels.
    painter.drawPixmap(QRectF(-symbolSize / 2.0, -symbolSize / 2.0, symbolSize, symbolSize), symbol, QRectF(symbol.rect()));
    painter.restore();
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half the pen width of 1.5, which keeps the stroke inside the widget instead
        // of being clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), ActionIconSurface::cornerRadius,
            ActionIconSurface::cornerRadius);
    }
}

} // namespace kelvra

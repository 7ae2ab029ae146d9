/*
 * Computes the size of the tray image and the places of icon and text in it. The placing functions
 * scale the icon from the image's height, which matches the size functions as long as the
 * thickness is a whole number.
 */
#include "MacLibrary/StatusBarGeometry.h"

#include <algorithm>
#include <cmath>

namespace kelvra::StatusBarGeometry {

QSizeF scaledIconSize(qreal thickness, const std::optional<QSizeF>& icon)
{
    const qreal room = thickness - 4;
    if (!icon || room <= 0 || icon->height() <= 0 || icon->width() <= 0) {
        return QSizeF(0, 0);
    }
    const qreal scale = std::min(room / icon->height(), qreal(1));
    // Thickness 22 leaves 18 points, so a 36 by 36 icon is halved to 18 by 18.
    return *icon * scale;
}

QSize iconModeSize(qreal thickness, const std::optional<QSizeF>& icon)
{
    const qreal width = scaledIconSize(thickness, icon).width();
    // A narrow icon still gets a square image; a wide one widens it.
    return { int(std::max(std::ceil(width), thickness)), int(std::ceil(thickness)) };
}

QSize textModeSize(qreal thickness, const std::optional<QSizeF>& icon)
{
    const qreal iconWidth = scaledIconSize(thickness, icon).width();
    const qreal gap = iconWidth > 0 ? iconGap : 0;
    // An 18-point icon gives 18 + 16 + 6 + 42 = 82.
    return { int(std::ceil(iconWidth + 2 * margin + gap + textBoxWidth)), int(std::ceil(thickness)) };
}

QRectF textBox(QSize size, const std::optional<QSizeF>& icon, bool oneLine, qreal textHeight)
{
    const qreal iconWidth = scaledIconSize(size.height(), icon).width();
    const qreal x = margin + iconWidth + (iconWidth > 0 ? iconGap : 0);
    if (oneLine) {
        return { x, 0, textBoxWidth, qreal(size.height()) };
    }
    const qreal height = std::min(qreal(size.height()), std::ceil(textHeight));
    // Lines needing 18 of 22 points start at 2.
    return { x, (size.height() - height) / 2, textBoxWidth, height };
}

QRectF iconRect(QSize size, const std::optional<QSizeF>& icon, bool withText)
{
    const QSizeF drawn = scaledIconSize(size.height(), icon);
    if (drawn.isEmpty()) {
        return {};
    }
    const qreal x = withText ? margin : (size.width() - drawn.width()) / 2;
    return { QPointF(x, (size.height() - drawn.height()) / 2), drawn };
}

} // namespace kelvra::StatusBarGeometry

/*
 * Draws the SVG files compiled into the resources, either as a mask icon or as an image of a
 * chosen size. Both methods register the resources first, since the ":/Images" paths do not
 * resolve before that.
 */
#include "ApplicationLibrary/foundation/KelvraImageAssets.h"

#include "ApplicationLibrary/foundation/KelvraFoundationResources.h"

#include <QPainter>
#include <QSvgRenderer>

namespace kelvra {

QIcon KelvraImageAssets::menuIcon()
{
    KelvraFoundationResources::ensureLoaded();
    QIcon icon(QStringLiteral(":/Images/KelvraMenuIcon.svg"));
    icon.setIsMask(true);
    return icon;
}

QImage KelvraImageAssets::image(const QString& name, const QSize& bounds, qreal devicePixelRatio)
{
    KelvraFoundationResources::ensureLoaded();
    QSvgRenderer renderer(QStringLiteral(":/Images/%1.svg").arg(name));
    if (!renderer.isValid() || bounds.isEmpty()) {
        return {};
    }
    // A 24 by 12 drawing in bounds of 48 by 48 becomes 48 by 24, and at ratio 2.0 an image of 96
    // by 48 pixels.
    const QSize size = renderer.defaultSize().scaled(bounds, Qt::KeepAspectRatio) * devicePixelRatio;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    // Set after painting, so that the painter worked in real pixels.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace kelvra

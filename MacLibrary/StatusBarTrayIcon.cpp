/*
 * Serves ready-drawn images to a tray as an icon engine: painting, pixmaps and the size list draw
 * on the same images, and image() picks the one that fits. The QIcon that make() returns owns the
 * engine.
 */
#include "MacLibrary/StatusBarTrayIcon.h"

#include <QPainter>

namespace kelvra {

QIcon StatusBarTrayIcon::make(const QList<QImage>& images, bool iconMode)
{
    const bool named = iconMode && QIcon::hasThemeIcon(symbolicName);
    return QIcon(new StatusBarTrayIcon(images, named ? symbolicName : QString()));
}

StatusBarTrayIcon::StatusBarTrayIcon(QList<QImage> images, QString name) : m_images(std::move(images)), m_name(std::move(name)) { }

QImage StatusBarTrayIcon::image(const QSize& size) const
{
    for (const QImage& image : m_images) {
        if (image.size() == size) {
            return image;
        }
    }
    // The proportions are kept, so a 22 by 22 image asked for at 44 by 22 comes back 22 by 22.
    // Without images the result is null.
    return m_images.isEmpty() ? QImage() : m_images.first().scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void StatusBarTrayIcon::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    painter->drawImage(rect, image(rect.size()));
}

QPixmap StatusBarTrayIcon::pixmap(const QSize& size, QIcon::Mode, QIcon::State) { return QPixmap::fromImage(image(size)); }

QList<QSize> StatusBarTrayIcon::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (const QImage& image : m_images) {
        sizes.append(image.size());
    }
    return sizes;
}

} // namespace kelvra

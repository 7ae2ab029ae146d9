#pragma once
// The tray item's icon as a desktop's tray takes it: the drawn button image and, in icon
// mode, the name of the installed symbolic icon. Trays that colour symbolic icons draw the
// named one in the panel's own text colour; those that do not find it show the image.
// The name is given only where the icon is installed (cmake --install puts it in the hicolor
// theme), so a tray never looks for an icon that is not there.

#include <QIcon>
#include <QIconEngine>
#include <QImage>

namespace kelvra {

class StatusBarTrayIcon : public QIconEngine {
public:
    static inline const QString symbolicName = QStringLiteral("com.holvrenta.kelvra-symbolic");

    // The icon of `images` (one per size, the first the item's own); named in icon mode
    // when the symbolic icon is installed.
    static QIcon make(const QList<QImage>& images, bool iconMode);

    StatusBarTrayIcon(QList<QImage> images, QString name);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override { return m_name; }
    QIconEngine* clone() const override { return new StatusBarTrayIcon(m_images, m_name); }

private:
    // The image of `size`, else the first one scaled to it.
    QImage image(const QSize& size) const;

    QList<QImage> m_images;
    QString m_name;
};

} // namespace kelvra

#pragma once
// Draws the tray item's button images at the sizes StatusBarGeometry gives: the menu icon
// cut out of the tray's text colour, alone or beside the speed text. Pure drawing: the same
// arguments give the same image.

#include <QIcon>
#include <QImage>
#include <QSizeF>

#include <optional>

namespace kelvra {

class StatusBarPainter {
public:
    // The menu icon is a 16-point template image.
    static constexpr QSizeF menuIconSize { 16, 16 };

    // `icon` empty: the images carry the text alone (or nothing in icon mode).
    explicit StatusBarPainter(std::optional<QIcon> icon = std::nullopt);

    bool hasIcon() const { return m_icon.has_value(); }
    std::optional<QSizeF> iconSize() const;

    // The icon alone for a tray of height `thickness`; null without an icon.
    QImage iconImage(qreal thickness, bool highlighted) const;
    // The icon and `text` (one line, or two separated by "\n") in an image of `size`.
    QImage textImage(QSize size, const QString& text, bool highlighted, bool oneLine) const;

    // A transparent image in which a point is a pixel.
    static QImage transparentImage(QSize size);

private:
    static QColor drawingColor(bool highlighted);

    std::optional<QIcon> m_icon;
};

} // namespace kelvra

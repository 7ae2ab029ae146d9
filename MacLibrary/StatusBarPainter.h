#pragma once
// Draws the tray item's button images at the sizes StatusBarGeometry gives: the menu icon,
// alone or beside the speed text. Pure drawing: the same arguments give the same image.
//
// The item cannot see the panel it sits on, which may be dark or light: everything is drawn
// light (the accent while the menu is open) with a dark edge around it, so it reads on both.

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
    // The icon filling a square of `side` pixels but for its edge: for trays that show the
    // item at a size of their own. Null without an icon.
    QImage squareIconImage(int side, bool highlighted) const;
    // The icon and `text` (one line, or two separated by "\n") in an image of `size`.
    QImage textImage(QSize size, const QString& text, bool highlighted, bool oneLine) const;

    // A transparent image in which a point is a pixel.
    static QImage transparentImage(QSize size);

    // The colour of the icon and the text, and of the edge around them.
    static QColor drawingColor(bool highlighted);
    static QColor edgeColor();

private:
    // `content` with the dark edge laid under it.
    static QImage withEdge(const QImage& content);

    std::optional<QIcon> m_icon;
};

} // namespace kelvra

#pragma once
// The tray item's button: the icon alone, or while the engine reports traffic in a speed
// mode, the icon and the speed text in an image of the text-mode width. It keeps the image
// the tray shows, the item's size and the text drawn, and redraws only on a change.

#include "Library/engine/ZovavuStatusMessage.h"
#include "Library/storage/MenuBarExtraSpeedMode.h"
#include "MacLibrary/StatusBarPainter.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace kelvra {

class StatusBarButton {
public:
    // The speed text of a message in a mode; empty when none is shown.
    static QString speedText(MenuBarExtraSpeedMode mode, const std::optional<ZovavuStatusMessage>& message);

    // Icon mode with `icon`, drawn for a tray of height `thickness`.
    void start(std::optional<QIcon> icon, qreal thickness);
    // Forgets the text and the highlight (the item went away).
    void clear();
    // Follows a status message; true when the image changed.
    bool applyStatus(MenuBarExtraSpeedMode mode, const std::optional<ZovavuStatusMessage>& message, qreal thickness);
    // Records the highlight; true when it changed (the image then needs redraw()).
    bool setHighlighted(bool highlighted);
    // The current content drawn again in the current highlight.
    void redraw(MenuBarExtraSpeedMode mode, qreal thickness);

    bool isIconOnly() const { return m_iconOnly; }
    bool isHighlighted() const { return m_highlighted; }
    std::optional<QString> title() const { return m_title; }
    QImage image() const { return m_image; }
    QSize itemSize() const { return m_itemSize; }
    // The image and, in icon mode, the icon drawn again for trays of the usual heights: a
    // tray that shows the icon smaller or larger than this item's thickness picks the one
    // of its size instead of scaling this one into a blur.
    QList<QImage> trayImages() const;

private:
    QImage textImage(const QString& text, MenuBarExtraSpeedMode mode, qreal thickness);

    StatusBarPainter m_painter;
    bool m_iconOnly = true;
    std::optional<QString> m_title;
    bool m_highlighted = false;
    // Measured once per stretch of text mode: the width must not follow the text.
    std::optional<QSize> m_textModeSize;
    QImage m_image;
    QSize m_itemSize;
};

} // namespace kelvra

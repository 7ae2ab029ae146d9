/*
 * Turns status messages into the tray item's image, in icon mode or text mode depending on whether
 * speedText() returns anything. start() has to come first, as it gives the painter its icon. After
 * that applyStatus() compares the new text with what is drawn and draws only on a difference,
 * while setHighlighted() just records the flag and leaves the drawing to redraw().
 */
#include "MacLibrary/StatusBarButton.h"

#include "Library/engine/ZovavuFormat.h"
#include "MacLibrary/StatusBarGeometry.h"

#include <cmath>

namespace kelvra {

QString StatusBarButton::speedText(MenuBarExtraSpeedMode mode, const std::optional<ZovavuStatusMessage>& message)
{
    if (mode == MenuBarExtraSpeedMode::iconOnly || !message || !message->trafficAvailable) {
        return {};
    }
    const QString perSecond = QStringLiteral("/s");
    // One line shows the sum, so 300 up and 200 down are formatted as 500; otherwise uplink stands
    // above downlink.
    if (mode == MenuBarExtraSpeedMode::oneLine) {
        return ZovavuFormatBytes(message->uplink + message->downlink) + perSecond;
    }
    return ZovavuFormatBytes(message->uplink) + perSecond + QLatin1Char('\n') + ZovavuFormatBytes(message->downlink) + perSecond;
}

void StatusBarButton::start(std::optional<QIcon> icon, qreal thickness)
{
    m_painter = StatusBarPainter(std::move(icon));
    m_iconOnly = true;
    m_image = m_painter.iconImage(thickness, m_highlighted);
    m_itemSize = StatusBarGeometry::iconModeSize(thickness, m_painter.iconSize());
}

void StatusBarButton::clear()
{
    // The mode flag, image and size keep their last values until start() sets them again.
    m_title.reset();
    m_highlighted = false;
    m_textModeSize.reset();
}

bool StatusBarButton::applyStatus(MenuBarExtraSpeedMode mode, const std::optional<ZovavuStatusMessage>& message, qreal thickness)
{
    const QString text = speedText(mode, message);
    // True exactly when the mode has to flip: an empty text in text mode, or a text in icon mode.
    if (text.isEmpty() != m_iconOnly) {
        m_iconOnly = text.isEmpty();
        if (m_iconOnly) {
            m_title.reset();
            // Dropping the measured size makes the next stretch of text mode measure again with
            // the thickness of that time.
            m_textModeSize.reset();
            m_image = m_painter.iconImage(thickness, m_highlighted);
            m_itemSize = StatusBarGeometry::iconModeSize(thickness, m_painter.iconSize());
        } else {
            m_title = text;
            m_image = textImage(text, mode, thickness);
            // A null image leaves the previous item size standing. The width is at least the
            // thickness rounded up: at thickness 22.5, an image 20 wide gives 23.
            if (!m_image.isNull()) {
                m_itemSize = QSize(std::max(m_image.width(), int(std::ceil(thickness))), m_image.height());
            }
        }
        return true;
    }
    if (!m_iconOnly && text != m_title) {
        m_title = text;
        m_image = textImage(text, mode, thickness);
        return true;
    }
    return false;
}

QList<QImage> StatusBarButton::trayImages() const
{
    QList<QImage> images { m_image };
    if (!m_iconOnly) {
        return images;
    }
    for (const int side : { 16, 24, 32, 48 }) {
        const QImage image = m_painter.squareIconImage(side, m_highlighted);
        // Sizes already in the list are skipped, so if m_image has the same size as the icon drawn
        // for 24, that one is not added twice.
        const bool known = std::any_of(images.cbegin(), images.cend(), [&](const QImage& other) { return other.size() == image.size(); });
        if (!image.isNull() && !known) {
            images.append(image);
        }
    }
    return images;
}

// std::exchange returns the old flag, so setting the same value twice returns false the second
// time.
bool StatusBarButton::setHighlighted(bool highlighted) { return std::exchange(m_highlighted, highlighted) != highlighted; }

void StatusBarButton::redraw(MenuBarExtraSpeedMode mode, qreal thickness)
{
    if (m_iconOnly) {
        // Works from the stored mode and title, so it needs no status message; the item size is
        // left alone.
        m_image = m_painter.iconImage(thickness, m_highlighted);
    } else if (m_title) {
        m_image = textImage(*m_title, mode, thickness);
    }
}

QImage StatusBarButton::textImage(const QString& text, MenuBarExtraSpeedMode mode, qreal thickness)
{
    if (!m_textModeSize) {
        m_textModeSize = StatusBarGeometry::textModeSize(thickness, m_painter.iconSize());
    }
    return m_painter.textImage(*m_textModeSize, text, m_highlighted, mode == MenuBarExtraSpeedMode::oneLine);
}

} // namespace kelvra

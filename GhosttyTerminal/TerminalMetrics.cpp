/*
 * Converts between logical points, pixels and grid cells. The settings give paddings in points,
 * the scale turns them into pixels, and the renderer supplies the cell size. A new scale, new
 * settings or reverse video reach the renderer only at the next configure(), so grid calculations
 * belong after it.
 */
#include "GhosttyTerminal/TerminalMetrics.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvra {

TerminalMetrics::TerminalMetrics(const TerminalKitSettings& settings, double scale, float fontSizeOverride)
    : m_settings(settings)
    , m_scale(scale > 0 && std::isfinite(scale) ? scale : 1)
    , m_fontSizeOverride(fontSizeOverride > 0 && std::isfinite(fontSizeOverride) ? fontSizeOverride : 0)
{
}

bool TerminalMetrics::setScale(double scale)
{
    if (!(scale > 0) || !std::isfinite(scale) || scale == m_scale) {
        return false;
    }
    m_scale = scale;
    return true;
}

bool TerminalMetrics::configure()
{
    const double fontSize = m_fontSizeOverride > 0 ? double(m_fontSizeOverride) : m_settings.fontSize;
    // The swap is made on a copy, so settings() keeps the configured colours and turning reverse
    // video off needs no undo.
    TerminalKitSettings shown = m_settings;
    if (m_reverseVideo) {
        std::swap(shown.foreground, shown.background);
    }
    return m_renderer.configure(shown, fontSize, m_scale);
}

int TerminalMetrics::paddingX() const
{
    return int(std::lround(m_settings.paddingX * m_scale));
}

int TerminalMetrics::paddingY() const
{
    return int(std::lround(m_settings.paddingY * m_scale));
}

bool TerminalMetrics::setPixelSize(quint32 width, quint32 height)
{
    if (width == m_widthPixels && height == m_heightPixels) {
        return false;
    }
    m_widthPixels = width;
    m_heightPixels = height;
    return true;
}

QPoint TerminalMetrics::gridFor(quint32 width, quint32 height) const
{
    // Signed 64-bit arithmetic lets a view smaller than its paddings go negative and end up as 1,
    // where quint32 would wrap. 800 pixels with paddings of 8 and cells 10 wide give 784 / 10, so
    // 78 columns.
    return { std::clamp(int((qint64(width) - 2 * paddingX()) / cell().width), 1, 65535),
        std::clamp(int((qint64(height) - 2 * paddingY()) / cell().height), 1, 65535) };
}

std::optional<QPoint> TerminalMetrics::cellAt(double x, double y, int rows, int columns) const
{
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    // At scale 2 with a padding of 8 and cells 10 wide, x = 50 gives (100 - 8) / 10 = 9.2, so
    // column 9. Points in the padding or outside the view land on the nearest edge cell. Rows and
    // columns must be at least 1, or the clamp's bounds cross.
    return QPoint(std::clamp(int(std::floor((x * m_scale - paddingX()) / cell().width)), 0, columns - 1),
        std::clamp(int(std::floor((y * m_scale - paddingY()) / cell().height)), 0, rows - 1));
}

QRectF TerminalMetrics::logical(const QRect& pixels) const
{
    return { pixels.x() / m_scale, pixels.y() / m_scale, pixels.width() / m_scale, pixels.height() / m_scale };
}

} // namespace kelvra

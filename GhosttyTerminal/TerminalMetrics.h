#pragma once
// The look and measures of one terminal: its settings, the renderer configured from them at
// the content scale (with a font size of the surface's own, when it has one), the paddings,
// and the pixel size of the view, from which its grid follows. Main thread only.

#include "GhosttyTerminal/TerminalKitSettings.h"
#include "GhosttyTerminal/TerminalRenderer.h"

#include <QPoint>

#include <optional>

namespace kelvra {

class TerminalMetrics {
public:
    // `scale` and `fontSizeOverride` as the surface configuration gives them: a scale that is
    // no positive number is 1, a font size that is none leaves the settings' size.
    TerminalMetrics(const TerminalKitSettings& settings, double scale, float fontSizeOverride);

    const TerminalKitSettings& settings() const { return m_settings; }
    void setSettings(const TerminalKitSettings& settings) { m_settings = settings; }
    const TerminalRenderer& renderer() const { return m_renderer; }
    const TerminalRenderer::CellMetrics& cell() const { return m_renderer.cell(); }
    double scale() const { return m_scale; }
    // False when `scale` is no positive number or no change.
    bool setScale(double scale);
    // Configures the renderer; true when the cell size changed.
    bool configure();
    // Reverse video (DECSCNM): the renderer is configured with the default foreground and
    // background trading places, as a VT100's screen turns light; colours the program chose
    // stay. Takes effect at the next `configure`.
    void setReverseVideo(bool on) { m_reverseVideo = on; }

    int paddingX() const;
    int paddingY() const;
    quint32 widthPixels() const { return m_widthPixels; }
    quint32 heightPixels() const { return m_heightPixels; }
    // False when the size is no change.
    bool setPixelSize(quint32 width, quint32 height);
    // The grid that fits `width` x `height` pixels: at least one cell, at most 65535 a side.
    QPoint gridFor(quint32 width, quint32 height) const; // x columns, y rows
    // The cell at the point `x`, `y` of the view (in its logical points), clamped to a grid
    // of `rows` x `columns`; none for a point that is no number.
    std::optional<QPoint> cellAt(double x, double y, int rows, int columns) const; // x column, y row
    // A logical rectangle from one in pixels.
    QRectF logical(const QRect& pixels) const;

private:
    TerminalKitSettings m_settings;
    TerminalRenderer m_renderer;
    double m_scale = 1;
    float m_fontSizeOverride = 0;
    bool m_reverseVideo = false;
    quint32 m_widthPixels = 0;
    quint32 m_heightPixels = 0;
};

} // namespace kelvra

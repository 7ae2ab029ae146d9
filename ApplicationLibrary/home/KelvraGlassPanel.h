#pragma once
// The frosted surface under the home's status card and traffic panel: a dark diagonal
// gradient with a soft accent glow low in the middle, a bright-to-dark rim, an inner bevel
// and, unless the accent is clear, a ring whose accent runs around the panel.

#include <QColor>
#include <QGradientStops>
#include <QRectF>

class QPainter;

namespace kelvra {

class KelvraGlassPanel {
public:
    KelvraGlassPanel() = delete;

    static constexpr qreal rimWidth = 0.85;
    static constexpr qreal bevelWidth = 0.55;
    static constexpr qreal bevelInset = 0.75;
    static constexpr qreal ringWidth = 0.8;
    static constexpr qreal glowRadius = 190;

    static void paint(QPainter& painter, const QRectF& bounds, const QColor& accent, qreal cornerRadius);

    // The accent ring's stops in Qt's conical gradient, which runs the other way round.
    static QGradientStops ringStops(const QColor& accent);
};

} // namespace kelvra

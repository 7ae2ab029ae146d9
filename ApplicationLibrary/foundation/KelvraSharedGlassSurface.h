#pragma once
// The glass panel product panels put under their content, in its plain-fill form: a
// diagonal gradient (white, the accent, graphite, black at low opacities) in a rounded
// rectangle with a thin border. A transparent accent gives the neutral panel.

#include <QColor>
#include <QGradientStops>
#include <QWidget>

class QPainter;

namespace kelvra {

class KelvraSharedGlassSurface : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal borderWidth = 0.75;

    // Takes ownership of `content`, which fills the panel.
    KelvraSharedGlassSurface(QWidget* content, qreal cornerRadius, const QColor& accent, QWidget* parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    QColor accent() const { return m_accent; }

    // The fill from the top-leading to the bottom-trailing corner.
    static QGradientStops gradientStops(const QColor& accent);
    static QColor borderColor(const QColor& accent);
    // Paints the surface into `bounds`, for widgets that draw their own panels.
    static void paint(QPainter& painter, const QRectF& bounds, qreal cornerRadius, const QColor& accent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_cornerRadius;
    QColor m_accent;
};

// Puts `content` on a glass surface and returns the surface.
KelvraSharedGlassSurface* kelvraGlassSurface(QWidget* content, qreal cornerRadius, const QColor& accent);

} // namespace kelvra

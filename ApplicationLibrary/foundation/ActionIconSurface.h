#pragma once
// The frame of icon-only actions: exactly 44 by 32, the secondary colour at 10 % in a
// rounded rectangle of radius 8, the content centred and clipped to it.

#include <QWidget>

class QPainter;

namespace kelvra {

class ActionIconSurface : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize surfaceSize {44, 32};
    static constexpr qreal cornerRadius = 8;

    // Takes ownership of `content`.
    explicit ActionIconSurface(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

    // Paints the surface's background into `bounds`.
    static void paintBackground(QPainter& painter, const QRectF& bounds, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
};

// `content` framed by the icon surface.
ActionIconSurface* actionIconSurface(QWidget* content);

} // namespace kelvra

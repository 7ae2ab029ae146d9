#pragma once
// Where the keyboard focus is on a product control: a ring just inside the control's edge, in
// the shape that answers its clicks, laid over everything the control shows while it has the
// keyboard focus. The accent line runs on a band of the product background, so it stands out
// from the control's own colours (an accent-filled button included) as much as from the
// surface around it. The control keeps the ring as a child and it follows its size.

#include <QPainterPath>
#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraFocusRing : public QWidget {
    Q_OBJECT

public:
    // The control's click region within its bounds.
    using Shape = std::function<QPainterPath(const QRectF& bounds)>;

    static constexpr qreal lineWidth = 2;
    static constexpr qreal bandWidth = 2;

    // Shows a ring on `control` whenever it has the focus from now on.
    KelvraFocusRing(QWidget& control, Shape shape);

    void setShape(Shape shape);
    // The colours of the ring: its line and the band inside it.
    static const QColor& lineColor();
    static const QColor& bandColor();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QWidget& m_control;
    Shape m_shape;
};

} // namespace kelvra

#pragma once
// An indeterminate progress indicator: an accent arc of three quarters turning round, for
// waits of unknown length. It turns only while shown, so a hidden one costs nothing.

#include <QColor>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace kelvra {

class KelvraActivitySpinner : public QWidget {
    Q_OBJECT

public:
    // `diameter` of the arc; the widget is `frame` large with the arc centred in it.
    KelvraActivitySpinner(const QColor& color, qreal diameter, QSize frame, QWidget* parent = nullptr);

    bool spinning() const { return m_timer.isActive(); }
    int angle() const { return m_angle; }

    // The arc at `angle` degrees of its turn, centred on `centre`; for buttons that paint
    // their own content.
    static void paint(QPainter& painter, const QPointF& centre, qreal diameter, int angle, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    qreal m_diameter;
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace kelvra

/*
 * Turns an arc by a timer that advances the angle and asks for a repaint. Showing the widget
 * starts the timer and hiding stops it, while the angle is kept, so the arc resumes where it
 * stood. The static paint function holds all the drawing and depends on its arguments alone.
 */
#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"

#include <QPainter>

namespace kelvra {

KelvraActivitySpinner::KelvraActivitySpinner(const QColor& color, qreal diameter, QSize frame, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_diameter(diameter)
{
    setFixedSize(frame);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(50);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make a full turn, about 600 ms at this interval.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void KelvraActivitySpinner::paint(QPainter& painter, const QPointF& centre, qreal diameter, int angle, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal width = qMax<qreal>(1.5, diameter / 9);
    const qreal radius = (diameter - width) / 2;
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock; subtracting
    // the angle from 90 starts at twelve and turns clockwise as it grows.
    painter.drawArc(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), (90 - angle) * 16, 270 * 16);
    painter.restore();
}

void KelvraActivitySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()).center(), m_diameter, m_angle, m_color);
}

void KelvraActivitySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void KelvraActivitySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

} // namespace kelvra

/*
 * Keeps a ring widget on top of a control and shows it while the control is enabled and has the
 * focus. The ring filters the control's events; those that can change its visibility or size lead
 * to follow(), which reads the control's present state instead of interpreting the event. Painting
 * asks the shape function for two nested outlines and strokes them.
 */
#include "ApplicationLibrary/foundation/KelvraFocusRing.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"

#include <QEvent>
#include <QPainter>

namespace kelvra {

KelvraFocusRing::KelvraFocusRing(QWidget& control, Shape shape)
    : QWidget(&control)
    , m_control(control)
    , m_shape(std::move(shape))
{
    setObjectName(QStringLiteral("kelvra.focusRing"));
    // The ring lies over the whole control, so without this it would take the clicks meant for it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    control.installEventFilter(this);
}

void KelvraFocusRing::setShape(Shape shape)
{
    m_shape = std::move(shape);
    update();
}

const QColor& KelvraFocusRing::lineColor() { return KelvraColors::accent(); }

const QColor& KelvraFocusRing::bandColor() { return KelvraColors::background(); }

bool KelvraFocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_control) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
        case QEvent::EnabledChange:
            follow();
            break;
        // A new child is stacked above its existing siblings, the ring among them.
        case QEvent::ChildAdded:
            // Content added later must not cover the ring.
            if (isVisible()) {
                raise();
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Geometry and stacking are refreshed just before showing; a hidden ring may be out of date, as
// the next focus brings it up to date.
void KelvraFocusRing::follow()
{
    const bool shows = m_control.hasFocus() && m_control.isEnabled();
    if (shows) {
        setGeometry(m_control.rect());
        raise();
    }
    setVisible(shows);
}

void KelvraFocusRing::paintEvent(QPaintEvent*)
{
    if (!m_shape) {
        return;
    }
    // The line's outer edge on the control's edge, the band just inside it.
    const qreal inset = lineWidth / 2;
    const QPainterPath line = m_shape(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    const qreal bandInset = lineWidth + bandWidth / 2;
    const QPainterPath band = m_shape(QRectF(rect()).adjusted(bandInset, bandInset, -bandInset, -bandInset));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(bandColor(), bandWidth));
    painter.drawPath(band);
    // The line is drawn last, so that it lies on top where the smoothed edges of the two strokes
    // meet.
    painter.setPen(QPen(lineColor(), lineWidth));
    painter.drawPath(line);
}

} // namespace kelvra

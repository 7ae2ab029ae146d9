#include "ApplicationLibrary/screens/KelvraOutlinedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace kelvra {

KelvraOutlinedPanel::KelvraOutlinedPanel(const Look& look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{
}

void KelvraOutlinedPanel::setLook(const Look& look)
{
    if (m_look != look) {
        m_look = look;
        update();
    }
}

void KelvraOutlinedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the edge half a pixel in, so its full width stays inside.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, m_look.cornerRadius, m_look.cornerRadius);
    QColor fill = m_look.fill;
    fill.setAlphaF(m_look.fillOpacity);
    painter.fillPath(shape, fill);
    QColor outline = m_look.outline;
    outline.setAlphaF(m_look.outlineOpacity);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(shape);
}

} // namespace kelvra

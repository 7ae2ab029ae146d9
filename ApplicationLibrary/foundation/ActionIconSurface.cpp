/*
 * Draws a faint rounded background and centres one content widget on it, clipped to the same
 * rounded shape. The background painter is static so that other widgets can draw the identical
 * surface without hosting content.
 */
#include "ApplicationLibrary/foundation/ActionIconSurface.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace kelvra {

ActionIconSurface::ActionIconSurface(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    setFixedSize(surfaceSize);
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
    }
}

void ActionIconSurface::paintBackground(QPainter& painter, const QRectF& bounds, const QPalette& palette)
{
    QColor fill = FormTextStyle::secondary(palette);
    // Scales the existing alpha instead of replacing it: 0.6 becomes 0.06.
    fill.setAlphaF(fill.alphaF() * 0.1F);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.restore();
}

void ActionIconSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter, QRectF(rect()), palette());
}

void ActionIconSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_content) {
        return;
    }
    // The content's minimum size is applied last and wins over the surface size. A 60 by 20 hint
    // without a minimum becomes 44 by 20, placed at (0, 6) on a 44 by 32 surface.
    const QSize size = m_content->sizeHint().boundedTo(this->size()).expandedTo(m_content->minimumSize());
    QRect frame(QPoint(), size);
    frame.moveCenter(rect().center());
    m_content->setGeometry(frame);
    QPainterPath shape;
    // A mask uses the content's own coordinates, so the surface outline is shifted back by the
    // content's position.
    shape.addRoundedRect(QRectF(rect()).translated(-frame.topLeft()), cornerRadius, cornerRadius);
    m_content->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

ActionIconSurface* actionIconSurface(QWidget* content)
{
    return new ActionIconSurface(content);
}

} // namespace kelvra

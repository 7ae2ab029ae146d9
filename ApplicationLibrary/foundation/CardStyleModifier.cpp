#include "ApplicationLibrary/foundation/CardStyleModifier.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvra {

CardStyleModifier::CardStyleModifier(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_content) {
        layout->addWidget(m_content);
        setSizePolicy(m_content->sizePolicy());
    }
}

void CardStyleModifier::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

void CardStyleModifier::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_content) {
        return;
    }
    // Child widgets can only be clipped to a region, which has no soft edge; the card's own
    // rounded fill keeps the soft edge wherever the content is transparent.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(), QSizeF(m_content->size())), cornerRadius, cornerRadius);
    m_content->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

CardStyleModifier* cardStyle(QWidget* content)
{
    return new CardStyleModifier(content);
}

} // namespace kelvra

/*
 * Wraps a widget in a layout without margins and paints a translucent rounded rectangle behind it.
 * Qt paints a parent before its children, so the content lies on top of the fill.
 */
#include "ApplicationLibrary/dashboard/SelectorSurface.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kelvra {

SelectorSurface::SelectorSurface(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Copied once, here: a policy the content gets later does not reach the surface.
    setSizePolicy(content->sizePolicy());
}

QColor SelectorSurface::fill(const QPalette& palette)
{
    QColor colour = FormTextStyle::secondary(palette);
    // Replaces the alpha of the secondary colour rather than multiplying it.
    colour.setAlphaF(0.1);
    return colour;
}

void SelectorSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill(palette()));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
}

SelectorSurface* selectorSurface(QWidget* view) { return new SelectorSurface(view); }

} // namespace kelvra

/*
 * Draws a line by fixing one side of the widget at a pixel and filling its whole rectangle with
 * the colour.
 */
#include "ApplicationLibrary/home/KelvraHomeRule.h"

#include <QPainter>

namespace kelvra {

KelvraHomeRule::KelvraHomeRule(Qt::Orientation orientation, const QColor& color, int length, QWidget* parent)
    : QWidget(parent)
    , m_orientation(orientation)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        // A length of 24 gives a fixed 1 by 24 line; 0 or less lets the line grow with its layout.
        if (length > 0) {
            setFixedHeight(length);
        } else {
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        }
    }
}

void KelvraHomeRule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
}

} // namespace kelvra

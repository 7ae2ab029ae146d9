/*
 * Draws a row's icon, calling the source function at the first paint after it was set and keeping
 * the result for later paints.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterIcon.h"

#include <QPainter>

namespace kelvra {

KelvraAppFilterIcon::KelvraAppFilterIcon(int side, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KelvraAppFilterIcon::setSource(Source source)
{
    m_source = std::move(source);
    m_icon.reset();
    update();
}

void KelvraAppFilterIcon::paintEvent(QPaintEvent*)
{
    // A null icon is kept too, so a source that finds nothing is not asked again at every paint.
    if (!m_icon) {
        m_icon = m_source ? m_source() : QIcon();
    }
    if (m_icon->isNull()) {
        return;
    }
    QPainter painter(this);
    m_icon->paint(&painter, rect());
}

} // namespace kelvra

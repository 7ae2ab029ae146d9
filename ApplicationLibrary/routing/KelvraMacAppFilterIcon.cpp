/*
 * Paints an icon that its source supplies at the first paint, not when the source is set, and
 * keeps it until setSource puts in another.
 */
#include "ApplicationLibrary/routing/KelvraMacAppFilterIcon.h"

#include <QPainter>

namespace kelvra {

KelvraMacAppFilterIcon::KelvraMacAppFilterIcon(int side, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAccessibleName(QString());
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KelvraMacAppFilterIcon::setSource(Source source)
{
    m_source = std::move(source);
    m_icon.reset();
    update();
}

void KelvraMacAppFilterIcon::paintEvent(QPaintEvent*)
{
    if (!m_icon) {
        // A null icon is kept as well, so a source that finds nothing is not asked again at each
        // repaint.
        m_icon = m_source ? m_source() : QIcon();
    }
    if (m_icon->isNull()) {
        return;
    }
    QPainter painter(this);
    m_icon->paint(&painter, rect());
}

} // namespace kelvra

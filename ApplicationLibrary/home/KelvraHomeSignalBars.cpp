#include "ApplicationLibrary/home/KelvraHomeSignalBars.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kelvra {

KelvraHomeSignalBars::KelvraHomeSignalBars(int activeBars, const QColor& activeColor, QList<qreal> heights, QWidget* parent)
    : QWidget(parent)
    , m_activeBars(activeBars)
    , m_activeColor(activeColor)
    , m_heights(std::move(heights))
{
    setFixedSize(frameWidth, frameHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KelvraHomeSignalBars::setActiveBars(int bars)
{
    if (bars != m_activeBars) {
        m_activeBars = bars;
        update();
    }
}

int KelvraHomeSignalBars::bars(std::optional<KelvraConnectionQuality> quality) { return quality ? signalBars(*quality) : 0; }

QRectF KelvraHomeSignalBars::barRect(int index) const
{
    const int count = int(std::min<qsizetype>(4, m_heights.size()));
    const qreal tallest = count ? *std::max_element(m_heights.begin(), m_heights.begin() + count) : 0;
    const qreal rowWidth = count * barWidth + (count - 1) * barSpacing;
    const qreal left = (width() - rowWidth) / 2;
    const qreal bottom = (height() + tallest) / 2;
    const qreal height = index < count ? m_heights[index] : 0;
    qreal x = left + index * (barWidth + barSpacing);
    if (isRightToLeft()) {
        x = width() - x - barWidth;
    }
    return { x, bottom - height, qreal(barWidth), height };
}

void KelvraHomeSignalBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < std::min<qsizetype>(4, m_heights.size()); ++index) {
        QPainterPath bar;
        bar.addRoundedRect(barRect(index), 1.5, 1.5);
        painter.fillPath(bar, index < m_activeBars ? m_activeColor : KelvraColors::signalInactive());
    }
}

} // namespace kelvra

/*
 * Draws up to four signal bars as rounded rectangles. The static `paint` takes all its input as
 * arguments, so it serves the widget's own paint event as well as a caller with its own painter
 * and frame, and it gets each bar's place from `barRect`. The heights are fixed at construction,
 * while `setBars` changes count and colours.
 */
#include "ApplicationLibrary/regionpicker/KelvraSignalBarsView.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kelvra {

KelvraSignalBarsView::KelvraSignalBarsView(int activeBars, const QColor& activeColor, bool allGrey, QList<qreal> heights, QWidget* parent)
    : QWidget(parent)
    , m_activeBars(activeBars)
    , m_activeColor(activeColor)
    , m_allGrey(allGrey)
    , m_heights(std::move(heights))
{
    setFixedSize(frameWidth, frameHeight);
    // Clicks pass through to the widget underneath, so the bars do not block a clickable parent.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KelvraSignalBarsView::setBars(int activeBars, const QColor& activeColor, bool allGrey)
{
    if (activeBars == m_activeBars && activeColor == m_activeColor && allGrey == m_allGrey) {
        return;
    }
    m_activeBars = activeBars;
    m_activeColor = activeColor;
    m_allGrey = allGrey;
    update();
}

QRectF KelvraSignalBarsView::barRect(const QList<qreal>& heights, int index, QSizeF size, bool rightToLeft)
{
    const int count = int(std::min<qsizetype>(4, heights.size()));
    // The zero case matters: on an empty range `max_element` returns the end iterator, which must
    // not be dereferenced.
    const qreal tallest = count ? *std::max_element(heights.begin(), heights.begin() + count) : 0;
    const qreal rowWidth = count * barWidth + (count - 1) * barSpacing;
    const qreal bottom = (size.height() + tallest) / 2;
    const qreal height = index < count ? heights[index] : 0;
    // Four bars take 4 * 3 + 3 * 2 = 18 of the 24 pixels, so they start at x = 3, 8, 13 and 18.
    // Mirrored, the first one moves to 24 - 3 - 3 = 18. With a tallest bar of 12 in a height of
    // 16, all stand on y = 14.
    qreal x = (size.width() - rowWidth) / 2 + index * (barWidth + barSpacing);
    if (rightToLeft) {
        x = size.width() - x - barWidth;
    }
    return { x, bottom - height, qreal(barWidth), height };
}

void KelvraSignalBarsView::paint(QPainter& painter, const QRectF& frame, const QList<qreal>& heights, int activeBars,
    const QColor& activeColor, bool allGrey, bool rightToLeft)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = 0; index < std::min<qsizetype>(4, heights.size()); ++index) {
        QPainterPath bar;
        bar.addRoundedRect(barRect(heights, index, frame.size(), rightToLeft).translated(frame.topLeft()), cornerRadius, cornerRadius);
        painter.fillPath(bar, index < activeBars && !allGrey ? activeColor : KelvraColors::signalInactive());
    }
    painter.restore();
}

void KelvraSignalBarsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_heights, m_activeBars, m_activeColor, m_allGrey, isRightToLeft());
}

} // namespace kelvra

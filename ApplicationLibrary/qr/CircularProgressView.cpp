/*
 * Paints a progress ring with a percentage inside and a fixed label above it. setProgress stores
 * new values and schedules a repaint, and paintEvent draws from the stored values alone.
 * percentText supplies both the painted number and the accessible name, so the two agree after an
 * update.
 */
#include "ApplicationLibrary/qr/CircularProgressView.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace kelvra {

namespace {

// "QRS" sits this far above the ring's centre, beyond the ring's radius.
constexpr qreal labelGap = 40;

} // namespace

CircularProgressView::CircularProgressView(double progress, qint64 total, qreal size, qreal lineWidth, QWidget* parent)
    : QWidget(parent)
    , m_progress(progress)
    , m_total(total)
    , m_size(size)
    , m_lineWidth(lineWidth)
{
    setObjectName(QStringLiteral("kelvra.qrScanner.progress"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CircularProgressView::setProgress(double progress, qint64 total)
{
    // Clamping comes before the comparison, so going from 1.0 to 1.2 counts as no change and
    // causes no repaint.
    progress = std::clamp(progress, 0.0, 1.0);
    if (progress == m_progress && total == m_total) {
        return;
    }
    m_progress = progress;
    m_total = total;
    setAccessibleName(percentText());
    update();
}

QString CircularProgressView::percentText() const
{
    if (m_total < 1) {
        return {};
    }
    // Rounding down and then capping means 0.578 shows 57% and a full 1.0 shows 99%.
    const int percent = std::min(int(std::floor(m_progress * 100)), 99);
    return QString::number(percent) + QLatin1Char('%');
}

QSize CircularProgressView::sizeHint() const
{
    // The same margin goes on all four sides because the ring is centred in the widget. For a ring
    // of 200 the side is 200 + 2 * 80 = 360, and the label's box takes 64 of the 80 above the
    // ring.
    const int side = qCeil(m_size + 2 * (labelGap + 40));
    return { side, side };
}

void CircularProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // A pen's stroke is centred on its path, so half the line width lies outside the radius. With
    // size 200 and line width 10 the radius is 95 and the outer edge falls at 100.
    const qreal radius = (m_size - m_lineWidth) / 2;
    const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

    QColor track(Qt::white);
    track.setAlphaF(0.3);
    painter.setPen(QPen(track, m_lineWidth));
    painter.drawEllipse(ring);

    if (m_progress > 0) {
        painter.setPen(QPen(Qt::white, m_lineWidth, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree.
        painter.drawArc(ring, 90 * 16, -int(std::round(m_progress * 360 * 16)));
    }

    painter.setPen(Qt::white);
    if (const QString percent = percentText(); !percent.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(20);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.drawText(ring, Qt::AlignCenter, percent);
    }
    // The painter's font may already be the percentage's, so both size and weight are set again.
    QFont label = painter.font();
    label.setPixelSize(32);
    label.setWeight(QFont::Bold);
    painter.setFont(label);
    const qreal labelCentreY = centre.y() - (m_size / 2 + labelGap);
    const QRectF labelBox(0, labelCentreY - 24, width(), 48);
    // The name of the stream format, the same in every language.
    painter.drawText(labelBox, Qt::AlignCenter, QStringLiteral("QRS"));
}

} // namespace kelvra

/*
 * Draws an endless progress line: a translucent track with a solid segment sliding across it.
 * Showing the widget starts a looping animation, whose values go through setPhase into m_phase and
 * request a repaint; paintEvent turns the phase into a position. Hiding the widget stops the loop.
 */
#include "ApplicationLibrary/foundation/KelvraProgressLine.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kelvra {

namespace {
constexpr qreal segmentShare = 0.35;
constexpr qreal trackOpacity = 0.22;
constexpr int cycleMilliseconds = 1400;
} // namespace

KelvraProgressLine::KelvraProgressLine(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(lineHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The bounds are doubles so that the animation interpolates between them; integers would step
    // from 0 to 1 with nothing between.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(cycleMilliseconds);
    m_animation->setLoopCount(-1);
    m_animation->setEasingCurve(QEasingCurve::InOutSine);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { setPhase(value.toReal()); });
}

void KelvraProgressLine::setPhase(qreal phase)
{
    m_phase = phase;
    update();
}

QSize KelvraProgressLine::sizeHint() const
{
    return QSize(120, lineHeight);
}

void KelvraProgressLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath clip;
    clip.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.setClipPath(clip);

    QColor track = KelvraColors::accent();
    track.setAlphaF(trackOpacity);
    painter.fillRect(bounds, track);

    // The segment enters from the left edge and leaves past the right one.
    const qreal segment = bounds.width() * segmentShare;
    // At width 200 the segment is 70 wide, so left runs from -70 at phase 0 to 200 at phase 1.
    // Both ends are out of sight, which hides the jump when the loop restarts.
    const qreal left = -segment + m_phase * (bounds.width() + segment);
    painter.fillRect(QRectF(left, bounds.top(), segment, bounds.height()), KelvraColors::accent());
}

void KelvraProgressLine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void KelvraProgressLine::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_animation->stop();
}

} // namespace kelvra

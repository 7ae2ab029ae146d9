#include "ApplicationLibrary/home/KelvraConnectButton.h"

#include "ApplicationLibrary/foundation/KelvraAccessibility.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kelvra {
namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

KelvraHitAreaButtonStyle circle()
{
    return { [](const QRectF& bounds) {
        QPainterPath path;
        const qreal side = qMin(bounds.width(), bounds.height());
        path.addEllipse(QRectF(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
        return path;
    } };
}

void drawPowerGlyph(QPainter& painter, const QRectF& frame, const QColor& color)
{
    QPen pen(color, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal w = frame.width();
    const qreal h = frame.height();
    const QPointF centre = frame.topLeft() + QPointF(0.5 * w, 0.54 * h);
    const qreal radius = 0.34 * w;
    // Qt counts angles anticlockwise with y up: the gap of 96 degrees is centred straight up.
    painter.drawArc(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), (90 + 48) * 16, (360 - 96) * 16);
    painter.drawLine(frame.topLeft() + QPointF(0.5 * w, 0.08 * h), frame.topLeft() + QPointF(0.5 * w, 0.46 * h));
}

void drawSpinner(QPainter& painter, const QPointF& centre)
{
    const qreal radius = 9;
    QPen pen(KelvraColors::accent(), 2.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawArc(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), 90 * 16, 270 * 16);
}

} // namespace

KelvraConnectButton::KelvraConnectButton(KelvraConnectButtonState state, bool cancelPending, std::function<void()> action, QWidget* parent)
    : KelvraHitAreaButton(parent, circle())
    , m_state(std::move(state))
    , m_cancelPending(cancelPending)
{
    setObjectName(QStringLiteral("kelvra.connection.toggle"));
    setFixedSize(side, side);
    setAction(std::move(action));
    apply();
}

void KelvraConnectButton::update(KelvraConnectButtonState state, bool cancelPending)
{
    if (state == m_state && cancelPending == m_cancelPending) {
        return;
    }
    m_state = std::move(state);
    m_cancelPending = cancelPending;
    apply();
}

bool KelvraConnectButton::showsCancelLook() const
{
    return m_cancelPending || m_state.buttonMode == KelvraConnectButtonMode::transition;
}

QColor KelvraConnectButton::baseColor() const
{
    switch (m_state.buttonMode) {
    case KelvraConnectButtonMode::connect:
        return KelvraColors::accent();
    case KelvraConnectButtonMode::disconnect:
        return KelvraColors::disconnect();
    case KelvraConnectButtonMode::disabled:
    case KelvraConnectButtonMode::transition:
        break;
    }
    return KelvraColors::idle();
}

QColor KelvraConnectButton::ringColor() const
{
    switch (m_state.buttonMode) {
    case KelvraConnectButtonMode::connect:
        return KelvraColors::accent();
    case KelvraConnectButtonMode::disconnect:
        return withAlpha(KelvraColors::error(), 0.3);
    case KelvraConnectButtonMode::disabled:
    case KelvraConnectButtonMode::transition:
        break;
    }
    return withAlpha(KelvraColors::textMuted(), 0.4);
}

qreal KelvraConnectButton::drawnOpacity() const { return m_cancelPending || m_state.buttonEnabled ? 1.0 : dimmedOpacity; }

void KelvraConnectButton::apply()
{
    setEnabled(m_cancelPending || m_state.buttonEnabled);
    const QString cancel = KelvraBundleWords::standard(QStringLiteral("Cancel"));
    setAccessibleName(showsCancelLook() ? cancel : m_state.buttonLabel);
    KelvraAccessibility::setValue(*this, QString::number(rawValue(m_state.serviceStatus)));
    QWidget::update();
}

void KelvraConnectButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const bool enabled = m_state.buttonEnabled;
    const QPointF centre = QRectF(rect()).center();
    const QColor base = baseColor();
    const QColor ring = ringColor();

    QRadialGradient glow(centre, 108);
    glow.setColorAt(0, withAlpha(base, enabled ? 0.2 : 0.12));
    glow.setColorAt(0.5, withAlpha(base, enabled ? 0.09 : 0.055));
    glow.setColorAt(1, Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, 217 / 2.0, 217 / 2.0);

    const qreal faceRadius = faceSide / 2.0;
    painter.setBrush(KelvraColors::surface());
    painter.drawEllipse(centre, faceRadius, faceRadius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(ring, enabled ? 0.92 : 0.24), 0.85));
    painter.drawEllipse(centre, faceRadius, faceRadius);
    painter.setPen(QPen(withAlpha(ring, enabled ? 0.22 : 0.08), 0.6));
    painter.drawEllipse(centre, faceRadius - 3, faceRadius - 3);

    const int spacing = 12;
    if (showsCancelLook()) {
        const KelvraTextStyle& style = KelvraTypography::bodyLarge();
        const qreal textHeight = QFontMetricsF(style.font()).height();
        const qreal top = centre.y() - (20 + spacing + textHeight) / 2;
        drawSpinner(painter, QPointF(centre.x(), top + 10));
        painter.setPen(KelvraColors::textPrimary());
        painter.setFont(style.font());
        painter.drawText(QRectF(0, top + 20 + spacing, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
            KelvraBundleWords::standard(QStringLiteral("Cancel")));
        return;
    }
    const KelvraTextStyle& style = KelvraTypography::homeBody();
    const QRectF labelArea(centre.x() - faceRadius + 18, 0, 2 * faceRadius - 36, 0);
    const QFontMetricsF metrics(style.font());
    const QRectF bounds = metrics.boundingRect(labelArea.adjusted(0, 0, 0, 1000), Qt::AlignHCenter | Qt::TextWordWrap, m_state.buttonLabel);
    const qreal top = centre.y() - (48 + spacing + bounds.height()) / 2;
    drawPowerGlyph(painter, QRectF(centre.x() - 24, top, 48, 48), ring);
    painter.setPen(Qt::white);
    painter.setFont(style.font());
    painter.drawText(QRectF(labelArea.left(), top + 48 + spacing, labelArea.width(), bounds.height()),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_state.buttonLabel);
}

} // namespace kelvra

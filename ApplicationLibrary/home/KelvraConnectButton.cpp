/*
 * Keeps a round button in step with one state value and a cancel-pending flag. The constructor and
 * update() store both and run apply(), which sets enablement and accessibility texts, starts or
 * stops the spinner timer and asks for a repaint. Painting reads the same members: the face comes
 * first, then either the spinner with "Cancel" or the power glyph with the caption. The timer just
 * advances an angle, which matters to the cancel look alone.
 */
#include "ApplicationLibrary/home/KelvraConnectButton.h"

#include "ApplicationLibrary/foundation/KelvraAccessibility.h"
#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include "ApplicationLibrary/home/KelvraPowerGlyph.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace kelvra {
namespace {

// The path is the largest circle centred in the bounds, so the corners of the square widget lie
// outside it.
KelvraHitAreaButtonStyle circle()
{
    return { [](const QRectF& bounds) {
        QPainterPath path;
        const qreal side = qMin(bounds.width(), bounds.height());
        path.addEllipse(QRectF(bounds.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
        return path;
    } };
}

constexpr int kSpinnerSide = 20;
constexpr int kContentSpacing = 12;

} // namespace

KelvraConnectButton::KelvraConnectButton(KelvraConnectButtonState state, bool cancelPending, std::function<void()> action, QWidget* parent)
    : KelvraHitAreaButton(parent, circle())
    , m_state(std::move(state))
    , m_cancelPending(cancelPending)
{
    setObjectName(QStringLiteral("kelvra.connection.toggle"));
    setFixedSize(side, side);
    setAction(std::move(action));
    m_spin.setInterval(50);
    QObject::connect(&m_spin, &QTimer::timeout, this, [this] {
        // Thirty degrees every 50 ms gives twelve positions and a full turn in about 600 ms; the
        // modulo keeps the angle between 0 and 330.
        m_spinAngle = (m_spinAngle + 30) % 360;
        // The qualifier is needed: the two-argument update() of this class hides QWidget's repaint
        // call.
        QWidget::update();
    });
    apply();
}

void KelvraConnectButton::update(KelvraConnectButtonState state, bool cancelPending)
{
    // The comparison covers every field of the state, so a new status title alone still runs
    // apply().
    if (state == m_state && cancelPending == m_cancelPending) {
        return;
    }
    m_state = std::move(state);
    m_cancelPending = cancelPending;
    apply();
}

bool KelvraConnectButton::showsCancelLook() const
{
    // A pending cancel wins over the mode, so "Cancel" can show even when the mode is connect or
    // disconnect.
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

// Used twice: paintFace() works it into the rim and inner ring, and paintConnectLook() passes it
// to the glyph.
QColor KelvraConnectButton::ringColor() const
{
    switch (m_state.buttonMode) {
    case KelvraConnectButtonMode::connect:
        return KelvraColors::accent();
    case KelvraConnectButtonMode::disconnect:
        return KelvraColors::scaledAlpha(KelvraColors::error(), 0.3);
    case KelvraConnectButtonMode::disabled:
    case KelvraConnectButtonMode::transition:
        break;
    }
    return KelvraColors::scaledAlpha(KelvraColors::textMuted(), 0.4);
}

// Uses the same condition as setEnabled() in apply(); keep the two together, or a pressable button
// would look dimmed.
qreal KelvraConnectButton::drawnOpacity() const { return m_cancelPending || m_state.buttonEnabled ? 1.0 : dimmedOpacity; }

void KelvraConnectButton::apply()
{
    setEnabled(m_cancelPending || m_state.buttonEnabled);
    const QString cancel = KelvraBundleWords::standard(QStringLiteral("Cancel"));
    // The name follows the look, not the label: a transition labelled "connecting" is still
    // announced as "Cancel", as painted.
    setAccessibleName(showsCancelLook() ? cancel : m_state.buttonLabel);
    KelvraAccessibility::setValue(*this, QString::number(rawValue(m_state.serviceStatus)));
    updateSpinner();
    QWidget::update();
}

void KelvraConnectButton::updateSpinner()
{
    const bool spins = showsCancelLook() && isVisible();
    // Starting a running QTimer restarts its interval, so frequent updates could keep delaying the
    // next step without this check.
    if (spins && !m_spin.isActive()) {
        m_spin.start();
    } else if (!spins) {
        m_spin.stop();
    }
}

void KelvraConnectButton::showEvent(QShowEvent* event)
{
    KelvraHitAreaButton::showEvent(event);
    // Qt marks the widget visible before this event, so the timer can start now; the constructor's
    // call came too early for that.
    updateSpinner();
}

void KelvraConnectButton::hideEvent(QHideEvent* event)
{
    KelvraHitAreaButton::hideEvent(event);
    updateSpinner();
}

void KelvraConnectButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    const QPointF centre = QRectF(rect()).center();
    paintFace(painter, centre);
    if (showsCancelLook()) {
        paintCancelLook(painter, centre);
    } else {
        paintConnectLook(painter, centre);
    }
}

void KelvraConnectButton::paintFace(QPainter& painter, const QPointF& centre) const
{
    // A pending cancel does not count here: it restores full opacity, but the glow and ring keep
    // their fainter strengths while buttonEnabled is false.
    const bool enabled = m_state.buttonEnabled;
    const QColor base = baseColor();
    const QColor ring = ringColor();
    painter.setPen(Qt::NoPen);

    // The gradient reaches full transparency at 108, just inside the drawn radius of 108.5, so the
    // glow ends without a hard edge.
    QRadialGradient glow(centre, 108);
    glow.setStops({ { 0.0, KelvraColors::scaledAlpha(base, enabled ? 0.2 : 0.12) }, { 0.5, KelvraColors::scaledAlpha(base, enabled ? 0.09 : 0.055) },
        { 1.0, QColor(Qt::transparent) } });
    painter.setBrush(glow);
    painter.drawEllipse(centre, 217 / 2.0, 217 / 2.0);

    const qreal radius = faceSide / 2.0;
    const QRectF face(centre - QPointF(radius, radius), QSizeF(faceSide, faceSide));
    // The same disc moved down 3.5, so a thin dark crescent shows below the face drawn over it.
    const QRectF shade = face.translated(0, 3.5);
    QLinearGradient shadeFill(shade.topLeft(), shade.bottomLeft());
    shadeFill.setStops({ { 0.0, KelvraColors::rgba(0.18, 0.23, 0.25, 0.22) }, { 1.0, KelvraColors::rgba(0.04, 0.055, 0.067, 0.7) } });
    painter.setBrush(shadeFill);
    painter.drawEllipse(shade);

    // The gradient's centre lies about 73 across and 68 down in the 188 face, up and left of its
    // middle at 94, which puts the highlight there.
    QRadialGradient faceFill(face.topLeft() + QPointF(0.39 * faceSide, 0.36 * faceSide), 127);
    faceFill.setStops({ { 0.0, KelvraColors::rgba(0.29, 0.33, 0.34, 0.35) }, { 0.5, KelvraColors::rgba(0.13, 0.16, 0.17, 0.23) }, { 1.0, KelvraColors::rgba(0.067, 0.086, 0.098, 0.44) } });
    painter.setBrush(faceFill);
    painter.drawEllipse(face);

    // Clockwise from three o'clock: white, faint white, the ring colour, black, white; Qt's
    // conical gradient runs anticlockwise, so the stops are mirrored.
    const QColor design[] = { KelvraColors::rgba(1, 1, 1, 0.72), KelvraColors::rgba(1, 1, 1, 0.1), KelvraColors::scaledAlpha(ring, enabled ? 0.92 : 0.24), KelvraColors::rgba(0, 0, 0, 0.52), KelvraColors::rgba(1, 1, 1, 0.72) };
    QConicalGradient rim(centre, 0);
    // Index 1 lands at 0.75, three quarters of an anticlockwise turn, which is six o'clock.
    // Indexes 0 and 4 share one white, so no seam shows at three o'clock.
    for (int index = 4; index >= 0; --index) {
        rim.setColorAt(1.0 - index / 4.0, design[index]);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(rim), 0.85));
    painter.drawEllipse(face);
    painter.setPen(QPen(KelvraColors::scaledAlpha(ring, enabled ? 0.22 : 0.08), 0.6));
    painter.drawEllipse(face.adjusted(3, 3, -3, -3));
}

void KelvraConnectButton::paintCancelLook(QPainter& painter, const QPointF& centre) const
{
    const KelvraTextStyle& style = KelvraTypography::bodyLarge();
    const qreal textHeight = QFontMetricsF(style.font()).height();
    // Centres spinner, gap and text as one block: with text 24 high it is 20 + 12 + 24 = 56,
    // starting 28 above the centre.
    const qreal top = centre.y() - (kSpinnerSide + kContentSpacing + textHeight) / 2;
    KelvraActivitySpinner::paint(painter, QPointF(centre.x(), top + kSpinnerSide / 2.0), kSpinnerSide, m_spinAngle, KelvraColors::accent());
    painter.setPen(KelvraColors::textPrimary());
    painter.setFont(style.font());
    painter.drawText(QRectF(0, top + kSpinnerSide + kContentSpacing, width(), textHeight), Qt::AlignHCenter | Qt::AlignTop,
        KelvraBundleWords::standard(QStringLiteral("Cancel")));
}

void KelvraConnectButton::paintConnectLook(QPainter& painter, const QPointF& centre) const
{
    const KelvraTextStyle& style = KelvraTypography::homeBody();
    const qreal faceRadius = faceSide / 2.0;
    QFont font = style.font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.25);
    const QFontMetricsF metrics(font);
    // 188 - 36 = 152, which leaves 18 free on each side of the face.
    const qreal textWidth = 2 * faceRadius - 36;
    // The height of 1000 is just room to wrap in. Font, width and wrapping must match the
    // drawText() call below, or the measured height would not fit the drawn lines.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, textWidth, 1000), Qt::AlignHCenter | Qt::TextWordWrap, m_state.buttonLabel);
    const qreal top = centre.y() - (48 + kContentSpacing + bounds.height()) / 2;
    KelvraPowerGlyph::paint(painter, QRectF(centre.x() - 24, top, 48, 48), ringColor());
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(QRectF(centre.x() - textWidth / 2, top + 48 + kContentSpacing, textWidth, bounds.height()),
        Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_state.buttonLabel);
}

} // namespace kelvra

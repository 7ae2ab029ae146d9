#pragma once
// The large round button that starts, cancels or stops the tunnel. Its look follows the
// button mode: teal to connect, red to disconnect, grey while nothing can start or while the
// tunnel changes state (then with a spinner and "Cancel"). While a tunnel operation runs it
// always takes presses, to cancel it. Its accessibility value is the tunnel status number.

#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/home/KelvraConnectButtonState.h"

#include <QTimer>

#include <functional>

namespace kelvra {

class KelvraConnectButton : public KelvraHitAreaButton {
    Q_OBJECT

public:
    static constexpr int side = 226;
    static constexpr int faceSide = 188;
    static constexpr qreal dimmedOpacity = 0.72;

    KelvraConnectButton(KelvraConnectButtonState state, bool cancelPending, std::function<void()> action, QWidget* parent = nullptr);

    const KelvraConnectButtonState& buttonState() const { return m_state; }
    bool cancelPending() const { return m_cancelPending; }
    void update(KelvraConnectButtonState state, bool cancelPending);

    // The spinner and "Cancel" instead of the glyph and the caption.
    bool showsCancelLook() const;
    // The face's colour and the ring's colour for the mode.
    QColor baseColor() const;
    QColor ringColor() const;
    qreal drawnOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void apply();
    void paintFace(QPainter& painter, const QPointF& centre) const;
    void paintCancelLook(QPainter& painter, const QPointF& centre) const;
    void paintConnectLook(QPainter& painter, const QPointF& centre) const;
    void updateSpinner();

    KelvraConnectButtonState m_state;
    bool m_cancelPending;
    // Turns the spinner while the cancel look shows.
    QTimer m_spin;
    int m_spinAngle = 0;
};

} // namespace kelvra

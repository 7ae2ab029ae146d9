/*
 * Paints a checkable button as a sliding switch. The checked state kept by QAbstractButton is the
 * sole source for the track's colour and the knob's end, so no second state has to be kept in
 * step; forUserChanges builds a named switch with a start value and a callback.
 */
#include "ApplicationLibrary/foundation/FormSwitch.h"

#include <QPainter>

namespace kelvra {

FormSwitch::FormSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(switchSize);
    setCursor(Qt::PointingHandCursor);
}

FormSwitch* FormSwitch::forUserChanges(bool on, const QString& name, std::function<void(bool)> onUserChange)
{
    auto* toggle = new FormSwitch;
    toggle->setObjectName(name);
    toggle->setChecked(on);
    // clicked, unlike toggled, is not emitted by setChecked, so code that updates the switch later
    // does not call back into the owner.
    connect(toggle, &QAbstractButton::clicked, toggle, std::move(onUserChange));
    return toggle;
}

void FormSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor off = palette().color(QPalette::WindowText);
    off.setAlphaF(0.22F);
    QColor fill = isChecked() ? palette().color(QPalette::Highlight) : off;
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.5F);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const qreal knobSide = track.height() - 4;
    // The knob sits at the "on" end, which is the trailing end in right-to-left layouts.
    const bool atRight = isChecked() != isRightToLeft();
    // At 36 by 20 the track spans 1 to 35 and the knob is 14 wide, so its left edge is at 19 on
    // the right and at 3 on the left, two pixels inside the track.
    const qreal knobX = atRight ? track.right() - 2 - knobSide : track.left() + 2;
    painter.setBrush(palette().color(QPalette::HighlightedText));
    painter.drawEllipse(QRectF(knobX, track.top() + 2, knobSide, knobSide));

    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius + 1, radius + 1);
    }
}

} // namespace kelvra

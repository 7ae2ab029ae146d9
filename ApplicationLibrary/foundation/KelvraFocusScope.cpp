/*
 * Moves the keyboard focus onto an overlay when it shows, cycles it among the overlay's controls
 * and hands it back on hide. Show and Hide events drive enter() and leave(), with m_inside pairing
 * them. The list of controls is collected afresh on every move, so controls that were enabled,
 * hidden or added meanwhile are taken into account.
 */
#include "ApplicationLibrary/foundation/KelvraFocusScope.h"

#include <QApplication>
#include <QEvent>

namespace kelvra {
namespace {

// The overlay's controls that Tab stops at, in the order of the focus chain.
QList<QWidget*> tabStops(QWidget& overlay)
{
    QList<QWidget*> stops;
    // The walk ends at the first widget outside the overlay, so the overlay's controls must follow
    // it in one unbroken run of the focus chain. A widget with a focus proxy is skipped because
    // focusing it would focus the proxy instead.
    for (QWidget* widget = overlay.nextInFocusChain(); widget != &overlay && overlay.isAncestorOf(widget); widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(&overlay) && widget->isEnabled() && !widget->focusProxy()) {
            stops.append(widget);
        }
    }
    return stops;
}

} // namespace

KelvraFocusScope::KelvraFocusScope(QWidget& overlay)
    : QObject(&overlay)
    , m_overlay(overlay)
{
    overlay.installEventFilter(this);
    if (overlay.isVisible()) {
        enter();
    }
}

bool KelvraFocusScope::moveFocus(bool next)
{
    const QList<QWidget*> stops = tabStops(m_overlay);
    if (stops.isEmpty()) {
        return false;
    }
    // This is -1 when the focus is on the overlay itself, as it is after enter(); Tab then goes to
    // the first stop and Shift+Tab to the last.
    const qsizetype current = stops.indexOf(QApplication::focusWidget());
    qsizetype target = next ? 0 : stops.size() - 1;
    if (current >= 0) {
        // Going back adds size - 1 instead of subtracting 1, which keeps the remainder from
        // turning negative: with two stops, back from 0 gives (0 + 1) % 2 = 1.
        target = (current + (next ? 1 : stops.size() - 1)) % stops.size();
    }
    stops[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool KelvraFocusScope::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_overlay) {
        if (event->type() == QEvent::Show) {
            enter();
        } else if (event->type() == QEvent::Hide) {
            leave();
        }
    }
    return QObject::eventFilter(watched, event);
}

void KelvraFocusScope::enter()
{
    // A second entry would overwrite the remembered widget with one from the overlay's own time.
    if (m_inside) {
        return;
    }
    m_inside = true;
    QWidget* focused = m_overlay.window()->focusWidget();
    m_before = focused && !m_overlay.isAncestorOf(focused) ? focused : nullptr;
    m_overlay.setFocus(Qt::OtherFocusReason);
}

void KelvraFocusScope::leave()
{
    if (!m_inside) {
        return;
    }
    m_inside = false;
    // Back where the keyboard was, unless the user has put it elsewhere meanwhile.
    QWidget* focused = m_overlay.window()->focusWidget();
    const bool stillInside = !focused || focused == &m_overlay || m_overlay.isAncestorOf(focused);
    // m_before is a QPointer, so it reads as null if that widget was deleted while the overlay was
    // up.
    if (m_before && stillInside && m_before->isVisible() && m_before->isEnabled()) {
        m_before->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace kelvra

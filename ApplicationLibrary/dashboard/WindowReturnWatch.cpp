/*
 * Filters a widget's events to learn its window, then that window's events, and calls back on an
 * activation that follows a deactivation.
 */
#include "ApplicationLibrary/dashboard/WindowReturnWatch.h"

#include <QEvent>

namespace kelvra {

WindowReturnWatch::WindowReturnWatch(QWidget* widget, std::function<void()> returned)
    : QObject(widget), m_widget(widget), m_returned(std::move(returned))
{
    widget->installEventFilter(this);
}

bool WindowReturnWatch::eventFilter(QObject* watched, QEvent* event)
{
    // The window is looked up at each show, since the widget may have moved to another one; the
    // flag then starts over, so a deactivation of the old window does not count.
    if (watched == m_widget && event->type() == QEvent::Show && m_widget->window() != m_window) {
        if (m_window) {
            m_window->removeEventFilter(this);
        }
        m_window = m_widget->window();
        m_window->installEventFilter(this);
        m_wasInactive = false;
    } else if (watched == m_window && event->type() == QEvent::WindowDeactivate) {
        m_wasInactive = true;
    } else if (watched == m_window && event->type() == QEvent::WindowActivate && m_wasInactive) {
        m_wasInactive = false;
        if (m_returned) {
            m_returned();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvra

/*
 * Keeps the window in a weak pointer, so a destroyed one reads as unknown, which the refresh loop
 * doesn't wait on.
 */
#include "ApplicationLibrary/home/KelvraHostWindowReference.h"

namespace kelvra {

void KelvraHostWindowReference::setWindow(QWidget* window)
{
    if (m_window != window) {
        m_window = window;
    }
}

std::optional<bool> KelvraHostWindowReference::isVisible() const
{
    if (!m_window) {
        return std::nullopt;
    }
    return m_window->isVisible() && !m_window->isMinimized();
}

} // namespace kelvra

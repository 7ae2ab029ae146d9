#pragma once
// The window that hosts the home screen, held weakly: it empties by itself when the window
// goes. The refresh loop asks it whether that window is on screen.

#include <QPointer>
#include <QWidget>

#include <optional>

namespace kelvra {

class KelvraHostWindowReference {
public:
    QWidget* window() const { return m_window; }
    // Keeps `window` unless it is the one already held.
    void setWindow(QWidget* window);

    // None while no window is held; else whether it is shown and not minimised (a window
    // hidden to the tray is not visible).
    std::optional<bool> isVisible() const;

private:
    QPointer<QWidget> m_window;
};

} // namespace kelvra

#pragma once
// The main window is never really closed: closing it hides it (after leaving full screen
// when needed), and showMainWindow() brings it back. The anchor remembers the window and
// the way to open a new one, and puts a CloseInterceptor on the window it adopts.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kelvra {

// What a close of the main window may do instead of hiding it.
struct CloseInterceptorPolicy {
    // The program would go on without a visible trace (no tray item the user can see); a
    // close then ends it instead of hiding the window.
    std::function<bool()> mustEndOnClose;
    std::function<void()> terminate;
};

// Turns every close of its window into hiding it. A close in full screen leaves full
// screen first and hides the window once it has left (or after kFullScreenFallback).
class CloseInterceptor : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kFullScreenFallback { 3 };

    CloseInterceptor(QWidget* window, CloseInterceptorPolicy policy);

    QWidget* window() const { return m_window; }
    bool hideAfterFullScreenExit() const { return m_hideAfterFullScreenExit; }
    void cancelHideAfterFullScreenExit() { m_hideAfterFullScreenExit = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void interceptClose();
    void fullScreenChanged();

    QPointer<QWidget> m_window;
    CloseInterceptorPolicy m_policy;
    bool m_hideAfterFullScreenExit = false;
};

namespace KelvraMainWindowAnchor {

// Makes a new main window; the scene's way to open the window "main".
using OpenWindowAction = std::function<QWidget*()>;

// Remembers `openWindow` (also without a window) and, with a window, remembers it and
// puts an interceptor on it; adopting the same window again changes nothing.
void adoptWindow(QWidget* window, OpenWindowAction openWindow, CloseInterceptorPolicy policy);
QWidget* rememberedMainWindow();
CloseInterceptor* currentCloseInterceptor();
// Forgets everything (tests).
void reset();

} // namespace KelvraMainWindowAnchor

// Shows the remembered main window (restored when minimised), or opens a new one, and
// activates it. False when there is neither a window nor a way to open one.
bool showMainWindow();

} // namespace kelvra

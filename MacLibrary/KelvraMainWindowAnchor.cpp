/*
 * Turns a close of the adopted window into hiding it, and brings that window back on request. An
 * event filter catches the close and picks one of three outcomes: end the program, hide at once,
 * or leave full screen first and hide afterwards. The window, its opener and its filter sit in one
 * process-wide state that adoptWindow fills and showMainWindow reads, so adoption has to come
 * first.
 */
#include "MacLibrary/KelvraMainWindowAnchor.h"

#include "Library/core/InstallLocation.h"
#include "Library/core/SystemLog.h"
#include "Library/core/Variant.h"

#include <QCloseEvent>
#include <QTimer>

#include <memory>

namespace kelvra {
namespace {

const SystemLog kKelvraMainWindowAnchorLog("KelvraMainWindowAnchor");

// The window is only watched, so the pointer reads null once the window is destroyed, while the
// interceptor is owned here and stays until another adoption or reset() replaces it.
struct AnchorState {
    KelvraMainWindowAnchor::OpenWindowAction openWindow;
    QPointer<QWidget> window;
    std::unique_ptr<CloseInterceptor> interceptor;
};

AnchorState& state()
{
    static AnchorState instance;
    return instance;
}

} // namespace

CloseInterceptor::CloseInterceptor(QWidget* window, CloseInterceptorPolicy policy)
    : m_window(window), m_policy(std::move(policy))
{
    window->installEventFilter(this);
}

bool CloseInterceptor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window) {
        return false;
    }
    if (event->type() == QEvent::Close) {
        // Ignoring the event makes QWidget::close() report that the window stayed open, and
        // returning true keeps the event from the window's own handler.
        event->ignore();
        interceptClose();
        return true;
    }
    if (event->type() == QEvent::WindowStateChange) {
        fullScreenChanged();
    }
    return false;
}

void CloseInterceptor::interceptClose()
{
    QWidget* window = m_window;
    if (!window) {
        return;
    }
    // A copy outside the install folder would keep running from a place the user is
    // about to remove; it ends instead.
    if (Variant::useSystemExtension && InstallLocation::isOutsideRequiredDirectory()) {
        kKelvraMainWindowAnchorLog.info(QStringLiteral("closing a copy outside %1; ending").arg(InstallLocation::requiredDirectory()));
        m_policy.terminate();
        return;
    }
    // An empty mustEndOnClose counts as "no", so the window is hidden.
    if (m_policy.mustEndOnClose && m_policy.mustEndOnClose()) {
        m_policy.terminate();
        return;
    }
    if (!window->isFullScreen()) {
        window->hide();
        return;
    }
    // A second close while the window is still leaving full screen starts neither another state
    // change nor another timer.
    if (m_hideAfterFullScreenExit) {
        return;
    }
    // Set before the state change, because the WindowStateChange event may arrive inside
    // setWindowState and fullScreenChanged ignores it without the flag.
    m_hideAfterFullScreenExit = true;
    window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
    QPointer<CloseInterceptor> self(this);
    // The window is the timer's context, so the timer dies with it; `self` covers an interceptor
    // replaced in the meantime. If the window is still full screen when the time is up, the
    // pending hide is dropped and the window stays shown.
    QTimer::singleShot(kFullScreenFallback, window, [self] {
        if (!self || !self->m_hideAfterFullScreenExit) {
            return;
        }
        self->m_hideAfterFullScreenExit = false;
        if (self->m_window && !self->m_window->isFullScreen()) {
            self->m_window->hide();
        }
    });
}

void CloseInterceptor::fullScreenChanged()
{
    if (!m_hideAfterFullScreenExit || !m_window || m_window->isFullScreen()) {
        return;
    }
    m_hideAfterFullScreenExit = false;
    // Hidden from the event loop: the window is still inside its state change.
    QPointer<QWidget> window = m_window;
    QMetaObject::invokeMethod(this, [window] {
        if (window) {
            window->hide();
        }
    }, Qt::QueuedConnection);
}

namespace KelvraMainWindowAnchor {

void adoptWindow(QWidget* window, OpenWindowAction openWindow, CloseInterceptorPolicy policy)
{
    AnchorState& anchor = state();
    anchor.openWindow = std::move(openWindow);
    if (!window) {
        return;
    }
    anchor.window = window;
    // The existing interceptor keeps its first policy, and `policy` is dropped; only the opener
    // above has been replaced.
    if (anchor.interceptor && anchor.interceptor->window() == window) {
        return;
    }
    anchor.interceptor = std::make_unique<CloseInterceptor>(window, std::move(policy));
}

QWidget* rememberedMainWindow() { return state().window; }

CloseInterceptor* currentCloseInterceptor() { return state().interceptor.get(); }

void reset()
{
    state() = AnchorState();
}

} // namespace KelvraMainWindowAnchor

bool showMainWindow()
{
    AnchorState& anchor = state();
    if (anchor.interceptor) {
        // Without this, a hide still waiting for the end of full screen would take away the window
        // that is being shown here.
        anchor.interceptor->cancelHideAfterFullScreenExit();
    }
    QWidget* window = anchor.window;
    if (!window && anchor.openWindow) {
        window = anchor.openWindow();
    }
    if (!window) {
        return false;
    }
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

} // namespace kelvra

/*
 * Passes the terminal surface's callbacks on to a view state and to optional handlers, and keeps
 * the title, hovered link and progress for its own listeners. Where a callback concerns both, the
 * view state hears of it before this object's handlers or signals. Links, progress, text selection
 * and clipboard questions do not go to the view state at all. An absent state or handler is
 * skipped, except that a clipboard question is then answered with a refusal.
 */
#include "ApplicationLibrary/tailscale/TailsshTerminalExtras.h"

#include "GhosttyTerminal/TerminalViewState.h"

namespace kelvra {

TailsshTerminalExtras::TailsshTerminalExtras(QObject* parent) : QObject(parent) {}

void TailsshTerminalExtras::terminalSurfaceDidChangeTitle(const QString& title)
{
    if (m_state) {
        m_state->terminalSurfaceDidChangeTitle(title);
    }
    // Sent before the assignment, so a listener still reads the old title here and the new one at
    // titleChanged.
    Q_EMIT objectWillChange();
    m_title = title;
    Q_EMIT titleChanged(m_title);
}

void TailsshTerminalExtras::terminalSurfaceDidResizeGrid(const TerminalGridMetrics& metrics)
{
    if (m_state) {
        m_state->terminalSurfaceDidResizeGrid(metrics);
    }
}

void TailsshTerminalExtras::terminalSurfaceDidChangeFocus(bool focused)
{
    if (m_state) {
        m_state->terminalSurfaceDidChangeFocus(focused);
    }
}

void TailsshTerminalExtras::terminalSurfaceDidClose(bool processAlive)
{
    // The state and its handler are separate conditions, as a state may have no close handler.
    // This object's own handler runs in either case.
    if (m_state && m_state->onClose) {
        m_state->onClose(processAlive);
    }
    if (onClose) {
        onClose(processAlive);
    }
}

void TailsshTerminalExtras::terminalSurfaceDidRingBell()
{
    if (m_state) {
        m_state->terminalSurfaceDidRingBell();
    }
}

void TailsshTerminalExtras::terminalSurfaceDidRequestNotification(const QString& title, const QString& body)
{
    if (m_state) {
        m_state->terminalSurfaceDidRequestNotification(title, body);
    }
    // Runs in addition to the view state's handling, not in place of it.
    if (onDesktopNotification) {
        onDesktopNotification(title, body);
    }
}

void TailsshTerminalExtras::terminalSurfaceDidChangeWorkingDirectory(const QString& path)
{
    if (m_state) {
        m_state->terminalSurfaceDidChangeWorkingDirectory(path);
    }
}

void TailsshTerminalExtras::terminalSurfaceCommandDidFinish(std::optional<qint64> exitCode, quint64 durationNanos)
{
    if (m_state) {
        m_state->terminalSurfaceCommandDidFinish(exitCode, durationNanos);
    }
}

void TailsshTerminalExtras::terminalSurfaceDidAttach(const std::shared_ptr<TerminalSurface>& surface)
{
    if (m_state) {
        m_state->setSurface(surface);
    }
}

void TailsshTerminalExtras::terminalSurfaceWillDetach()
{
    // Replaces the surface given at attach, so the state does not go on using one that is being
    // detached.
    if (m_state) {
        m_state->setSurface(nullptr);
    }
}

void TailsshTerminalExtras::terminalSurfaceOpenURL(const QString& url, TerminalOpenURLKind kind)
{
    // With no handler set, the request to open the address is dropped.
    if (onOpenURL) {
        onOpenURL(url, kind);
    }
}

void TailsshTerminalExtras::terminalSurfaceDidHoverLink(const std::optional<QString>& url)
{
    // An empty value is stored like any other and clears the link.
    Q_EMIT objectWillChange();
    m_hoveredLink = url;
    Q_EMIT hoveredLinkChanged();
}

void TailsshTerminalExtras::terminalSurfaceDidReportProgress(std::optional<TerminalProgressState> state, std::optional<int> percent)
{
    // Each of the two fields is announced before it changes, so at the second announcement the
    // state is new and the percentage still old. progressChanged comes once both are in place and
    // is the point to read them as a pair.
    Q_EMIT objectWillChange();
    m_lastProgressState = state;
    Q_EMIT objectWillChange();
    m_lastProgressPercent = percent;
    Q_EMIT progressChanged();
}

void TailsshTerminalExtras::terminalSurfaceDidRequestTextSelection(const TerminalTextSelectionRequest& request)
{
    if (onRequestTextSelection) {
        onRequestTextSelection(request);
    }
}

void TailsshTerminalExtras::terminalSurfaceConfirmClipboard(TerminalClipboardConfirmation reason, const QString& text,
    std::function<void(bool allowed)> reply)
{
    // Moving the reply hands the duty to answer to the handler, which can keep it and call it
    // later. Without a handler the answer is no at once, so the request is not left waiting and no
    // clipboard access is granted unasked.
    if (onConfirmClipboard) {
        onConfirmClipboard(reason, text, std::move(reply));
    } else {
        reply(false);
    }
}

} // namespace kelvra

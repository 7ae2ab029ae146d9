#pragma once
// The delegate the terminal view of an SSH window reports to: most reports go on to the
// session's TerminalViewState (held weakly), the title, hovered link and progress are kept
// here for the window, and links, notifications, closes, selection requests and clipboard
// questions go to handlers the session's view model and views install. Main thread only.

#include "GhosttyTerminal/TerminalSurfaceViewDelegate.h"
#include "GhosttyTerminal/TerminalViewState.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {


class TailsshTerminalExtras : public QObject,
                              public TerminalSurfaceTitleDelegate,
                              public TerminalSurfaceGridResizeDelegate,
                              public TerminalSurfaceFocusDelegate,
                              public TerminalSurfaceCloseDelegate,
                              public TerminalSurfaceBellDelegate,
                              public TerminalSurfaceDesktopNotificationDelegate,
                              public TerminalSurfacePwdDelegate,
                              public TerminalSurfaceCommandFinishedDelegate,
                              public TerminalSurfaceLifecycleDelegate,
                              public TerminalSurfaceOpenURLDelegate,
                              public TerminalSurfaceHoverLinkDelegate,
                              public TerminalSurfaceProgressReportDelegate,
                              public TerminalSurfaceTextSelectionRequestDelegate,
                              public TerminalSurfaceClipboardConfirmationDelegate {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    explicit TailsshTerminalExtras(QObject* parent = nullptr);

    TerminalViewState* state() const { return m_state; }
    void setState(TerminalViewState* state) { m_state = state; }

    std::function<void(bool processAlive)> onClose;
    std::function<void(const QString& url, TerminalOpenURLKind kind)> onOpenURL;
    std::function<void(const QString& title, const QString& body)> onDesktopNotification;
    std::function<void(const TerminalTextSelectionRequest& request)> onRequestTextSelection;
    // Asks the user before a paste that could run commands reaches the peer, or before a
    // program reads the clipboard; `reply` is called once. Unset: refused.
    std::function<void(TerminalClipboardConfirmation reason, const QString& text, std::function<void(bool allowed)> reply)>
        onConfirmClipboard;

    const QString& title() const { return m_title; }
    const std::optional<QString>& hoveredLink() const { return m_hoveredLink; }
    const std::optional<TerminalProgressState>& lastProgressState() const { return m_lastProgressState; }
    const std::optional<int>& lastProgressPercent() const { return m_lastProgressPercent; }

    void terminalSurfaceDidChangeTitle(const QString& title) override;
    void terminalSurfaceDidResizeGrid(const TerminalGridMetrics& metrics) override;
    void terminalSurfaceDidChangeFocus(bool focused) override;
    void terminalSurfaceDidClose(bool processAlive) override;
    void terminalSurfaceDidRingBell() override;
    void terminalSurfaceDidRequestNotification(const QString& title, const QString& body) override;
    void terminalSurfaceDidChangeWorkingDirectory(const QString& path) override;
    void terminalSurfaceCommandDidFinish(std::optional<qint64> exitCode, quint64 durationNanos) override;
    void terminalSurfaceDidAttach(const std::shared_ptr<TerminalSurface>& surface) override;
    void terminalSurfaceWillDetach() override;
    void terminalSurfaceOpenURL(const QString& url, TerminalOpenURLKind kind) override;
    void terminalSurfaceDidHoverLink(const std::optional<QString>& url) override;
    void terminalSurfaceDidReportProgress(std::optional<TerminalProgressState> state, std::optional<int> percent) override;
    void terminalSurfaceDidRequestTextSelection(const TerminalTextSelectionRequest& request) override;
    void terminalSurfaceConfirmClipboard(TerminalClipboardConfirmation reason, const QString& text,
        std::function<void(bool allowed)> reply) override;

Q_SIGNALS:
    // Sent before every change of a published value.
    void objectWillChange();
    void titleChanged(const QString& title);
    void hoveredLinkChanged();
    void progressChanged();

private:
    QPointer<TerminalViewState> m_state;
    QString m_title;
    std::optional<QString> m_hoveredLink;
    std::optional<TerminalProgressState> m_lastProgressState;
    std::optional<int> m_lastProgressPercent;
};

} // namespace kelvra

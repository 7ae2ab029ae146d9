#pragma once
// A window of the SSH window group: the session's root view under a File menu of its own
// (TerminalCommands, rebuilt when the peer store changes), or an empty window when the
// group has no session for it. Its key handling turns the macOS Command shortcuts into
// Ctrl+Shift ones: Ctrl+Shift+N opens a copy of the session with a new identifier,
// Ctrl+Shift+W and Ctrl+Shift+Q close only this window; plain Ctrl+N, Ctrl+W and Ctrl+Q
// stay the terminal's. Main thread only.

#include "ApplicationLibrary/tailscale/TerminalCommands.h"
#include "ApplicationLibrary/tailscale/TerminalWrapperViewModel.h"
#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QMenuBar;

namespace kelvra {

class CommandTarget;

class TailscaleSSHPeerStore;
class TerminalWrapperView;

class TailscaleSSHTerminalWindow : public QWidget {
    Q_OBJECT

public:
    static inline const QString groupName = QStringLiteral("tailscaleSSH");
    static constexpr QSize defaultSize { 880, 560 };

    struct Environment {
        QPointer<TailscaleSSHPeerStore> peerStore;
        // Opens a window of the group for a session (a new identifier: a new window). It
        // must not depend on this window, which may close before a quick connect ends.
        std::function<void(const TailscaleSSHPresentedSession&)> openWindow;
        TerminalWrapperViewModel::PostNotification postNotification;
        // The engine window's target the sessions start on; none: this device's engine.
        const CommandTarget* commandTarget = nullptr;
    };

    TailscaleSSHTerminalWindow(std::optional<TailscaleSSHPresentedSession> session, Environment environment, QWidget* parent = nullptr);

    const std::optional<TailscaleSSHPresentedSession>& session() const { return m_session; }
    TerminalWrapperView* root() const { return m_root; }
    QMenu* fileMenu() const { return m_fileMenu; }

    // The values the File menu is built from, as they are now.
    TerminalCommands commands();
    // Opens a copy of this window's session under a new identifier.
    void duplicate();

    // What a key does here; `receiver` is the widget the key is for.
    enum class KeyAction { passThrough, duplicate, close };
    KeyAction keyAction(const QWidget* receiver, const QKeyEvent* event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void rebuildMenu();

    std::optional<TailscaleSSHPresentedSession> m_session;
    Environment m_environment;
    QMenuBar* m_menuBar;
    QMenu* m_fileMenu;
    TerminalWrapperView* m_root = nullptr;
};

} // namespace kelvra

#pragma once
// One SSH session to a Tailscale peer inside one terminal window: starts it in the engine
// with the window's session value, relays output into the terminal and keys, pastes and size
// changes back, tracks the phase and the peer's authentication banner, turns the end into an
// end reason, closes the window on a clean exit and passes the terminal's desktop
// notifications on. The terminal takes the appearance preferences of the moment it is
// made. Main thread only; engine and terminal callbacks reach it through weak references.

#include "ApplicationLibrary/tailscale/TailscaleSSHEndReason.h"
#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class CommandTarget;

class InMemoryTerminalSession;
class TailsshTerminalExtras;
class TerminalViewState;
class ZovavuStandaloneCommandClient;
class ZovavuTailscaleSSHSession;
struct TerminalGridMetrics;
struct TerminalRelay;

class TerminalWrapperViewModel : public QObject {
    Q_OBJECT

public:
    struct Phase {
        enum class Kind { connecting, running, finished };
        Kind kind = Kind::connecting;
        std::optional<TailscaleSSHEndReason> reason;

        static Phase connecting() { return {}; }
        static Phase running() { return { Kind::running, std::nullopt }; }
        static Phase finished(TailscaleSSHEndReason reason) { return { Kind::finished, std::move(reason) }; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    // Shows a desktop notification (title, body); empty: notifications are dropped.
    using PostNotification = std::function<void(const QString& title, const QString& body)>;

    // The session starts on the engine `target` controls; this device's for none.
    explicit TerminalWrapperViewModel(const CommandTarget* target = nullptr, PostNotification postNotification = {}, QObject* parent = nullptr);
    ~TerminalWrapperViewModel() override;

    const Phase& phase() const { return m_phase; }
    const std::optional<QString>& authBanner() const { return m_authBanner; }
    TerminalViewState* terminalState() const { return m_terminalState.get(); }
    TailsshTerminalExtras* extras() const { return m_extras.get(); }
    const std::shared_ptr<InMemoryTerminalSession>& terminalSession() const { return m_terminalSession; }
    bool hasStarted() const { return m_hasStarted; }
    bool holdsClient() const { return m_commandClient != nullptr; }
    bool holdsSession() const { return m_zovavuSession != nullptr; }

    // Called on a clean exit; the root view closes the window with it.
    std::function<void()> onWindowClose;

    // Starts the engine session once (a second call, also after a failure, does nothing).
    // Completes when the engine has taken or refused it; a refusal only changes the phase.
    QCoro::Task<void> start(TailscaleSSHPresentedSession session);
    // Ends the engine session and lets the client go; the phase stays.
    void close();

    // Paste markers dropped and line feeds sent as carriage returns, in one pass.
    static QByteArray filterInput(const QByteArray& bytes);

    // The engine's reports, already on the main thread.
    void handleReady();
    void handleOutput(const QByteArray& bytes);
    void handleBanner(const QString& banner);
    void handleExit(qint32 exitCode, const QString& signal, const QString& errorMessage);
    void handleError(const QString& message);

    // The terminal's bytes and sizes, already on the main thread.
    void sendInput(const QByteArray& bytes);
    void sendResize(const TerminalGridMetrics& viewport);

Q_SIGNALS:
    // Sent after every change of the phase, the banner or the extras (the terminal title).
    void changed();
    void phaseChanged();
    void authBannerChanged();

private:
    void finish(TailscaleSSHEndReason reason);
    void disconnect();
    void postDesktopNotification(const QString& title, const QString& body);

    Phase m_phase;
    std::optional<QString> m_authBanner;
    std::unique_ptr<TailsshTerminalExtras> m_extras;
    std::shared_ptr<TerminalRelay> m_relay;
    std::shared_ptr<InMemoryTerminalSession> m_terminalSession;
    std::unique_ptr<TerminalViewState> m_terminalState;
    std::shared_ptr<ZovavuStandaloneCommandClient> m_commandClient;
    std::shared_ptr<ZovavuTailscaleSSHSession> m_zovavuSession;
    bool m_hasStarted = false;
    bool m_closed = false;
    qint64 m_startedAtMs = 0;
    PostNotification m_postNotification;
    const CommandTarget* m_target;
};

} // namespace kelvra

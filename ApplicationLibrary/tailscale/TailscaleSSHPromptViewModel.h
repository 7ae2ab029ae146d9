#pragma once
// What the SSH options sheet for one peer holds and does: the user name, terminal type,
// agent forwarding and quick-connect mark, filled from what was remembered for the peer.
// Connecting gives the session and stores the user name and terminal type by re-reading the
// remembered maps and changing only this peer's entries, so two open sheets lose nothing.
// The quick-connect mark is stored at once (the preference and the shared peer store).
//
// A user name is accepted without a leading "-" and without blank or control characters,
// so it can never read as an option of the SSH session; a terminal type only of letters,
// digits and "._+-" (empty: "xterm-256color"). Blanks at the ends of both are dropped.

#include "ApplicationLibrary/tailscale/TailscaleStatusRecords.h"
#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace kelvra {

class TailscaleSSHPeerStore;

class TailscaleSSHPromptViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString terminalType READ terminalType WRITE setTerminalType NOTIFY terminalTypeChanged)
    Q_PROPERTY(bool forwardAgent READ forwardAgent WRITE setForwardAgent NOTIFY forwardAgentChanged)
    Q_PROPERTY(bool quickConnect READ quickConnect WRITE setQuickConnect NOTIFY quickConnectChanged)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY canConnectChanged)

public:
    // `peer` has at least one Tailscale address; `peerStore` may be null.
    TailscaleSSHPromptViewModel(TailscalePeerData peer, QString endpointTag, TailscaleSSHPeerStore* peerStore, QObject* parent = nullptr);

    // Both take the text with blanks at its ends already removed.
    static bool acceptsUsername(const QString& username);
    static bool acceptsTerminalType(const QString& terminalType);

    const TailscalePeerData& peer() const { return m_peer; }
    QString username() const { return m_username; }
    void setUsername(const QString& username);
    QString terminalType() const { return m_terminalType; }
    void setTerminalType(const QString& terminalType);
    bool forwardAgent() const { return m_forwardAgent; }
    void setForwardAgent(bool forwardAgent);
    bool quickConnect() const { return m_quickConnect; }
    // The user's switch: a change is stored at once.
    void setQuickConnect(bool on);
    bool canConnect() const;

    // Puts the remembered values in place; `loaded` follows.
    QCoro::Task<void> load();
    // The session of the values now, with the choices remembered; none while a value is
    // not accepted.
    std::optional<TailscaleSSHPresentedSession> connect();

Q_SIGNALS:
    void usernameChanged();
    void terminalTypeChanged();
    void forwardAgentChanged();
    void quickConnectChanged();
    void canConnectChanged();
    void loaded();

private:
    void setCanConnect();
    QCoro::Task<void> rememberQuickConnect(bool on);

    TailscalePeerData m_peer;
    QString m_endpointTag;
    QPointer<TailscaleSSHPeerStore> m_peerStore;
    QString m_username = TailscaleSSHPresentedSession::defaultUsername;
    QString m_terminalType = TailscaleSSHPresentedSession::defaultTerminalType;
    bool m_forwardAgent = false;
    bool m_quickConnect = false;
    bool m_canConnect = true;
};

} // namespace kelvra

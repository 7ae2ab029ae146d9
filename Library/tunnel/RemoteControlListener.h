#pragma once
// The remote-control side of kelvra-system: a TLS listener (the one TCP listener of the
// host) that exists only when its user configured remote control (RemoteControlSettings:
// a listen address, certificate and key files, and a secret in the Secret Service). TLS 1.2
// or later with ECDHE key exchange and AEAD ciphers only, so a recorded session stays
// secret even if the key is later lost. A new peer has authenticationLimit for its
// handshake, counts among the RemoteControlPeers not yet authenticated (past their bounds
// those that have come least far are dropped: the listener tells them how far each has
// come), and passes RemoteControlGate (the secret as its first request) before anything
// else. Main thread.

#include "Library/tunnel/RemoteControlPeers.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

class QSslSocket;

namespace kelvra {

class RemoteControlGate;
class RemoteControlServer;
class TunnelSocket;

class RemoteControlListener : public QObject {
    Q_OBJECT

public:
    explicit RemoteControlListener(QObject* parent = nullptr);
    ~RemoteControlListener() override;

    // Listens when remote control is configured; false (with a log line) when it is not, or
    // when the address, files or secret are missing or unusable, or the secret fails the
    // strength rule (RemoteControlSecret::weakness).
    bool start();

    // Stores the listener's secret in this user's Secret Service; false (logged) on failure.
    static bool storeSecret(const QByteArray& secret);

Q_SIGNALS:
    // A peer gave the right secret; the receiver takes `socket` over (parented to this).
    void peerAuthenticated(kelvra::TunnelSocket* socket);

private:
    void acceptConnection(qintptr descriptor);
    // Whether the peer has sent bytes, read or not.
    bool hasSentBytes(quint64 id) const;
    void drop(quint64 id);

    RemoteControlServer* m_server = nullptr;
    RemoteControlGate* m_gate = nullptr;
    QSslConfiguration m_configuration;
    // Peers not yet authenticated: their place in the bounds and their connection.
    RemoteControlPeers m_peers;
    QHash<quint64, QPointer<QSslSocket>> m_unauthenticated;
    quint64 m_nextID = 1;
};

} // namespace kelvra

#pragma once
// The remote-control side of kelvra-system: a TLS listener (the one TCP listener of the
// host) that exists only when its user configured remote control (RemoteControlSettings:
// a listen address, certificate and key files, and a secret in the Secret Service). A new
// peer passes RemoteControlGate (the secret as its first request) before anything else.
// Main thread.

#include <QByteArray>
#include <QObject>

#include <memory>

class QSslServer;

namespace kelvra {

class TunnelSocket;

class RemoteControlListener : public QObject {
    Q_OBJECT

public:
    explicit RemoteControlListener(QObject* parent = nullptr);
    ~RemoteControlListener() override;

    // Listens when remote control is configured; false (with a log line) when it is not, or
    // when the address, files or secret are missing or unusable.
    bool start();

    // Stores the listener's secret in this user's Secret Service; false (logged) on failure.
    static bool storeSecret(const QByteArray& secret);

Q_SIGNALS:
    // A peer gave the right secret; the receiver takes `socket` over (parented to this).
    void peerAuthenticated(kelvra::TunnelSocket* socket);

private:
    void acceptConnections();

    QSslServer* m_server = nullptr;
    QByteArray m_secret;
};

} // namespace kelvra

#pragma once
// The user's door to kelvra-system: the lock that lets one host serve a user, the tunnel
// socket it listens on, which accepts only peers of the same user (SO_PEERCRED), and the
// watch on the socket file, whose disappearance (its directory was removed) ends the host.
// Main thread.

#include <QObject>

#include <chrono>

class QLocalServer;

namespace kelvra {

class TunnelSocket;

class ExtensionEndpoint : public QObject {
    Q_OBJECT

public:
    enum class Lock { taken, heldByAnother, unavailable };

    explicit ExtensionEndpoint(QObject* parent = nullptr);
    // Gives up the lock.
    ~ExtensionEndpoint() override;

    // Takes the user's lock, waiting up to `wait` for a host that holds it: one that is
    // ending keeps it for a moment after its socket is gone, when the application may
    // already have started the next host.
    Lock takeLock(std::chrono::milliseconds wait = std::chrono::seconds(5));
    // Listens on the user's tunnel socket (replacing a file left there: the lock says its host
    // is gone) and starts watching the file. False when it cannot.
    bool listen();
    // Removes the socket file, unless another host's file has taken its place.
    void removeSocketFile();

Q_SIGNALS:
    // A peer of the same user; the socket is a child of the endpoint.
    void connectionAccepted(kelvra::TunnelSocket* socket);
    void socketFileRemoved();

private:
    void acceptConnections();
    bool socketFileIsOurs() const;

    QLocalServer* m_server = nullptr;
    int m_lockDescriptor = -1;
    quint64 m_socketInode = 0;
};

} // namespace kelvra

#pragma once
// The user's door to kelvra-system: the lock that lets one host serve a user, the tunnel
// socket it listens on, which accepts only peers of the same user (SO_PEERCRED), and the
// watch on the socket file, whose disappearance (its directory was removed) ends the host.
//
// No peer of the user can use up what the host has: at most kMaxConnections connections are
// open at once, and one quiet for kIdleLimit that holds no stream (TunnelSocket::holdsStream)
// is closed; at the bound the one quiet longest among those holding none makes room, and
// when every one holds a stream the new one is refused. What they buffer of frames not yet
// whole is bounded together (TunnelReadBudget.h), and running out of descriptors only pauses
// accepting (UnixSocketListener.h). Main thread.

#include "Library/tunnel/TunnelReadBudget.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

namespace kelvra {

class TunnelSocket;
class UnixSocketListener;

class ExtensionEndpoint : public QObject {
    Q_OBJECT

public:
    enum class Lock { taken, heldByAnother, unavailable };

    static constexpr int kMaxConnections = 256;
    static constexpr std::chrono::minutes kIdleLimit { 2 };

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
    struct Connection {
        QPointer<TunnelSocket> socket;
        // When its peer last sent a request (or connected).
        qint64 lastRequest = 0;
    };

    void acceptConnection(int descriptor);
    // False when every connection holds a stream.
    bool makeRoom();
    void closeIdle();
    bool socketFileIsOurs() const;

    UnixSocketListener* m_listener = nullptr;
    QString m_socketPath;
    int m_lockDescriptor = -1;
    quint64 m_socketInode = 0;
    TunnelReadBudget m_readBudget;
    QList<Connection> m_connections;
    QElapsedTimer m_clock;
    QTimer m_idleSweep;
    // Said once until a connection is taken again.
    bool m_refusing = false;
};

} // namespace kelvra

#pragma once
// One connection of the tunnel protocol (TunnelProtocol.h), used by both ends: the
// application's side connects with connectToHost() and sends requests with call(); the
// host's side receives requests through requestReceived and answers with send().
// Main thread only.

#include "Library/core/CancellationToken.h"
#include "Library/storage/RemoteServer.h"
#include "Library/tunnel/TunnelProtocol.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

#include <sys/types.h>

class QLocalSocket;
class QSslSocket;
class QTimer;

namespace kelvra {

class TunnelReadBudget;
class TunnelWaiter;

struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
};

// SO_PEERCRED of a connected Unix-domain socket.
std::optional<PeerCredentials> peerCredentialsOf(int socketDescriptor);

class TunnelSocket : public QObject {
    Q_OBJECT

public:
    // Adopts `socket` (already connected). With a `budget`, frames longer than its allowance
    // are read only within what it has room for (TunnelReadBudget.h).
    explicit TunnelSocket(QLocalSocket* socket, QObject* parent = nullptr, TunnelReadBudget* budget = nullptr);
    // Adopts `socket` (already encrypted): a remote engine's connection.
    explicit TunnelSocket(QSslSocket* socket, QObject* parent = nullptr);
    ~TunnelSocket() override;

    // Connects to kelvra-system of this user. Throws TunnelError (notRunning when nothing
    // listens, timedOut, foreignPeer) or CancelledError.
    static QCoro::Task<std::unique_ptr<TunnelSocket>> connectToHost(std::chrono::milliseconds timeout, CancellationToken token = {});

    // Connects to the remote engine `server` over TLS, verifying its certificate against the
    // system's CA store and the file KELVRA_REMOTE_CA_FILE names (verification cannot be
    // turned off), then authenticates with the server's secret as the first request. Throws
    // TunnelError (notRunning, timedOut, closed, tlsFailed, authenticationFailed).
    static QCoro::Task<std::unique_ptr<TunnelSocket>> connectToRemote(RemoteServer server, std::chrono::milliseconds timeout,
        CancellationToken token = {});
    // connectToRemote for a server, connectToHost for none (this device).
    static QCoro::Task<std::unique_ptr<TunnelSocket>> connectTo(std::optional<RemoteServer> server, std::chrono::milliseconds timeout,
        CancellationToken token = {});

    // Null for a remote engine's connection.
    std::optional<PeerCredentials> peerCredentials() const;
    bool isRemote() const { return m_tls != nullptr; }
    bool isOpen() const;
    // Queues the message for the peer. False when it was not sent: the connection is closed,
    // the message is too large for a frame (logged; the connection stays), or the peer has
    // stopped reading (the connection is dropped). Never throws: it is called from the event
    // loop, which an exception would end.
    bool send(const QJsonObject& message);
    // Sends a request whose reply nobody waits for (a reply that comes is dropped).
    void post(const QString& method, const QJsonObject& params);
    void close();
    // What was sent and not yet written to the peer, in bytes.
    qint64 bytesToWrite() const;
    // The host runs something for this connection beyond answering its requests (a status
    // watch, an engine stream, a test, a session), so its quiet is no sign that it is unused.
    void setHoldsStream() { m_holdsStream = true; }
    bool holdsStream() const { return m_holdsStream; }
    // A frame from the peer longer than `bytes` (at most TunnelProtocol::kMaxFrameBytes) now
    // ends the connection; a remote peer's connection then also holds no more than about
    // one such frame of unread bytes at a time.
    void limitFrames(quint32 bytes);

    // Sends a request and returns its reply's result. Throws the reply's error (as a
    // DomainError with the host's domain, code and description), TunnelError (timedOut,
    // closed) or CancelledError.
    QCoro::Task<QJsonObject> call(const QString& method, const QJsonObject& params, std::chrono::milliseconds timeout,
        CancellationToken token = {});

Q_SIGNALS:
    void requestReceived(qint64 id, const QString& method, const QJsonObject& params);
    void eventReceived(const QString& name, const QJsonObject& data);
    void closed();
    // Some of the bytes sent were written to the peer.
    void bytesWritten();

private:
    void readFrames();
    void readAllFrames();
    void readFramesWithinBudget();
    // How many bytes may be read now under the budget; reserves room for a large frame at
    // the head, or marks this connection as waiting for room.
    qint64 roomForReading();
    void frameTaken();
    // Gives the reserved room back: the frame is whole, or will never be.
    void releaseRoom();
    void dispatch(const QJsonObject& message);
    void failPending();

    void adopt(QIODevice* device);
    void abort();

    QIODevice* m_socket;
    QLocalSocket* m_local = nullptr;
    QSslSocket* m_tls = nullptr;
    TunnelProtocol::FrameReader m_reader;
    qint64 m_nextID = 1;
    struct Pending {
        QPointer<TunnelWaiter> waiter;
        std::shared_ptr<std::optional<QJsonObject>> reply;
    };
    QHash<qint64, Pending> m_pending;
    bool m_closed = false;
    bool m_holdsStream = false;
    QPointer<TunnelReadBudget> m_budget;
    // Of the budget's shared room, for the large frame at the head.
    qint64 m_reserved = 0;
    bool m_waitingForRoom = false;
    QTimer* m_frameTimer = nullptr;
};

} // namespace kelvra

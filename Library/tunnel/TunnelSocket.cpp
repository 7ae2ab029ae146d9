/*
 * Carries JSON messages in frames over a local or a TLS socket, whichever the constructor was
 * given. Incoming bytes pass through readFrames() into m_reader, and each whole message goes to
 * dispatch(), which emits requests and events as signals and matches replies by id to the entry
 * call() left in m_pending. A call stays suspended on its TunnelWaiter until a reply, the timeout,
 * cancellation or the end of the connection. Once m_closed is set, no more frames are dispatched
 * and the pending calls are failed. With a budget, reading also pauses until a large frame has its
 * room.
 */
#include "Library/tunnel/TunnelSocket.h"

#include "Library/core/CancelledError.h"
#include "Library/core/SystemLog.h"
#include "Library/tunnel/RemoteControlSettings.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelReadBudget.h"
#include "Library/tunnel/TunnelWaiter.h"

#include <QFile>
#include <QLocalSocket>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>
#include <unistd.h>

namespace kelvra {
namespace {
const SystemLog kTunnelSocketLog("TunnelSocket");

// Wakes a waiting call from the event loop, never from inside this socket's own code: the
// woken caller may close or delete the socket.
void wake(const QPointer<TunnelWaiter>& waiter)
{
    if (waiter) {
        // Qt discards the queued call if the waiter is destroyed before it runs, as when the
        // waiting call times out first.
        QMetaObject::invokeMethod(waiter.data(), &TunnelWaiter::finish, Qt::QueuedConnection);
    }
}
} // namespace

std::optional<PeerCredentials> peerCredentialsOf(int socketDescriptor)
{
    ucred credentials {};
    socklen_t size = sizeof(credentials);
    // The kernel recorded these when the connection was set up, so they describe the process of
    // that moment. A negative descriptor, which Qt gives for an unconnected socket, yields nullopt
    // like a failed query.
    if (socketDescriptor < 0 || ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return std::nullopt;
    }
    return PeerCredentials { credentials.pid, credentials.uid };
}

TunnelSocket::TunnelSocket(QLocalSocket* socket, QObject* parent, TunnelReadBudget* budget)
    : QObject(parent), m_socket(socket), m_local(socket), m_budget(budget)
{
    QObject::connect(m_local, &QLocalSocket::disconnected, this, [this] {
        // Room goes back before closed() is emitted, since a receiver may delete this object.
        // m_closed keeps closed() from being emitted twice.
        releaseRoom();
        if (!m_closed) {
            m_closed = true;
            failPending();
            Q_EMIT closed();
        }
    });
    if (budget) {
        // What Qt takes from the kernel beyond the frames counts too.
        m_local->setReadBufferSize(TunnelReadBudget::kAllowanceBytes);
        m_frameTimer = new QTimer(this);
        m_frameTimer->setSingleShot(true);
        QObject::connect(m_frameTimer, &QTimer::timeout, this, [this] {
            kTunnelSocketLog.warning(QStringLiteral("dropping a peer whose large frame did not arrive in time"));
            // Given back before abort(), whose disconnected signal may get this object deleted;
            // the releaseRoom() in that handler then finds nothing held.
            releaseRoom();
            abort();
        });
        QObject::connect(budget, &TunnelReadBudget::released, this, [this] {
            // The flag is cleared before the retry, so one release queues one read. If the room is
            // still too small, roomForReading() sets it again.
            if (std::exchange(m_waitingForRoom, false)) {
                // Not from inside another connection's reading.
                QMetaObject::invokeMethod(this, &TunnelSocket::readFrames, Qt::QueuedConnection);
            }
        });
    }
    adopt(socket);
}

TunnelSocket::TunnelSocket(QSslSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket), m_tls(socket)
{
    QObject::connect(m_tls, &QSslSocket::disconnected, this, [this] {
        if (!m_closed) {
            m_closed = true;
            failPending();
            Q_EMIT closed();
        }
    });
    adopt(socket);
}

void TunnelSocket::adopt(QIODevice* device)
{
    // As the parent, this object now owns the device, so m_socket and m_local or m_tls stay valid
    // for as long as it lives.
    device->setParent(this);
    QObject::connect(device, &QIODevice::readyRead, this, &TunnelSocket::readFrames);
    QObject::connect(device, &QIODevice::bytesWritten, this, &TunnelSocket::bytesWritten);
    // Bytes that came before the connections above were made may bring no further readyRead. The
    // read is queued so that the creator can connect to our signals first.
    if (device->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &TunnelSocket::readFrames, Qt::QueuedConnection);
    }
}

void TunnelSocket::abort()
{
    // Discards what is still unwritten, unlike close(), which lets it drain.
    if (m_local) {
        m_local->abort();
    } else {
        m_tls->abort();
    }
}

TunnelSocket::~TunnelSocket()
{
    // Set first, so a disconnect from here on no longer emits closed(). The calls woken next find
    // no reply and report a closed connection; their QPointer keeps them from touching m_pending.
    m_closed = true;
    failPending();
    releaseRoom();
}

QCoro::Task<std::unique_ptr<TunnelSocket>> TunnelSocket::connectToHost(std::chrono::milliseconds timeout, CancellationToken token)
{
    token.throwIfCancelled();
    const QString path = TunnelProtocol::socketPath();
    if (!QFile::exists(path)) {
        throw TunnelError(TunnelError::notRunning, QStringLiteral("The tunnel host kelvra-system is not running."));
    }
    auto socket = std::make_unique<QLocalSocket>();
    TunnelWaiter waiter;
    // Both outcomes end the wait, and the socket's state tells them apart afterwards. Connected
    // before connectToServer(), which can emit either signal before it returns.
    QObject::connect(socket.get(), &QLocalSocket::connected, &waiter, &TunnelWaiter::finish);
    QObject::connect(socket.get(), &QLocalSocket::errorOccurred, &waiter, &TunnelWaiter::finish);
    socket->connectToServer(path);
    const bool answered = co_await waiter.wait(timeout, token);
    // The state decides, not the waiter: a connection that stands when the time runs out is still
    // used. `answered` only separates a timeout from a refusal.
    if (socket->state() != QLocalSocket::ConnectedState) {
        if (!answered) {
            throw TunnelError(TunnelError::timedOut, QStringLiteral("The tunnel host kelvra-system did not accept the connection in time."));
        }
        throw TunnelError(TunnelError::notRunning, QStringLiteral("The tunnel host kelvra-system is not running."));
    }
    const auto peer = peerCredentialsOf(int(socket->socketDescriptor()));
    // Checked before the socket is adopted, so no request reaches a process of another user.
    // Credentials that cannot be read count as foreign.
    if (!peer || peer->uid != ::getuid()) {
        throw TunnelError(TunnelError::foreignPeer, QStringLiteral("The tunnel socket belongs to another user; it was not used."));
    }
    co_return std::make_unique<TunnelSocket>(socket.release());
}

namespace {

// The system's CAs plus those of the configured CA file; peers are always verified.
QSslConfiguration remoteConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QString caFile = RemoteControlSettings::caFile();
    if (!caFile.isEmpty()) {
        const auto extra = QSslCertificate::fromPath(caFile, QSsl::Pem);
        // Only logged: the system's CAs still apply, and a server that just this file would vouch
        // for fails in the handshake.
        if (extra.isEmpty()) {
            kTunnelSocketLog.warning(QStringLiteral("the remote-control CA file %1 holds no certificate").arg(caFile));
        }
        auto authorities = configuration.caCertificates();
        authorities.append(extra);
        configuration.setCaCertificates(authorities);
    }
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    return configuration;
}

} // namespace

QCoro::Task<std::unique_ptr<TunnelSocket>> TunnelSocket::connectToRemote(RemoteServer server, std::chrono::milliseconds timeout,
    CancellationToken token)
{
    token.throwIfCancelled();
    const QUrl url(server.url, QUrl::StrictMode);
    // Refused before a socket exists, so a plain http URL or one without a host never leads to a
    // connection.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        throw TunnelError(TunnelError::notRunning, QStringLiteral("The remote server's URL is not valid."));
    }
    const QString where = server.displayName();
    auto socket = std::make_unique<QSslSocket>();
    socket->setSslConfiguration(remoteConfiguration());
    QStringList tlsErrors;
    TunnelWaiter waiter;
    QObject::connect(socket.get(), &QSslSocket::encrypted, &waiter, &TunnelWaiter::finish);
    QObject::connect(socket.get(), &QSslSocket::errorOccurred, &waiter, &TunnelWaiter::finish);
    // Only collects the texts for the error below; as ignoreSslErrors() is not called, Qt ends the
    // handshake itself. The waiter is the context object and is destroyed before tlsErrors, so the
    // captured reference cannot dangle.
    QObject::connect(socket.get(), &QSslSocket::sslErrors, &waiter, [&tlsErrors](const QList<QSslError>& errors) {
        for (const QSslError& error : errors) {
            tlsErrors.append(error.errorString());
        }
    });
    socket->connectToHostEncrypted(url.host(), quint16(url.port(RemoteServer::defaultPort())));
    const bool answered = co_await waiter.wait(timeout, token);
    if (!socket->isEncrypted()) {
        // Certificate errors come first because they are the most specific cause; the socket's own
        // error is used only when there were none and the wait did not time out.
        if (!tlsErrors.isEmpty()) {
            kTunnelSocketLog.warning(QStringLiteral("remote engine %1: certificate refused: %2").arg(where, tlsErrors.join(QStringLiteral("; "))));
            throw TunnelError(TunnelError::tlsFailed,
                QStringLiteral("The certificate of %1 could not be verified: %2").arg(where, tlsErrors.join(QStringLiteral("; "))));
        }
        if (!answered) {
            throw TunnelError(TunnelError::timedOut, QStringLiteral("%1 did not answer in time.").arg(where));
        }
        kTunnelSocketLog.warning(QStringLiteral("remote engine %1: %2").arg(where, socket->errorString()));
        throw TunnelError(socket->error() == QAbstractSocket::SslHandshakeFailedError ? TunnelError::tlsFailed : TunnelError::notRunning,
            QStringLiteral("Cannot reach %1: %2").arg(where, socket->errorString()));
    }
    auto tunnel = std::make_unique<TunnelSocket>(socket.release());
    try {
        // The secret is sent only once the connection is encrypted and the certificate accepted.
        // This wait gets the full timeout again, so connecting can take up to twice `timeout`.
        co_await tunnel->call(QStringLiteral("remote.authenticate"), { { "secret", server.secret } }, timeout, token);
    } catch (const CancelledError&) {
        // Passed on unchanged, so that a cancelled connection is not reported as a refused secret.
        throw;
    } catch (const std::exception& error) {
        kTunnelSocketLog.warning(QStringLiteral("remote engine %1 refused the connection: %2").arg(where, describeError(error)));
        throw TunnelError(TunnelError::authenticationFailed, QStringLiteral("%1 did not accept the secret.").arg(where));
    }
    co_return tunnel;
}

QCoro::Task<std::unique_ptr<TunnelSocket>> TunnelSocket::connectTo(std::optional<RemoteServer> server, std::chrono::milliseconds timeout,
    CancellationToken token)
{
    if (server) {
        co_return co_await connectToRemote(*server, timeout, token);
    }
    co_return co_await connectToHost(timeout, token);
}

std::optional<PeerCredentials> TunnelSocket::peerCredentials() const
{
    return m_local ? peerCredentialsOf(int(m_local->socketDescriptor())) : std::nullopt;
}

bool TunnelSocket::isOpen() const
{
    if (m_closed) {
        return false;
    }
    // A socket still closing after close() already counts as not open, so send() takes nothing new
    // while earlier bytes drain.
    return m_local ? m_local->state() == QLocalSocket::ConnectedState : m_tls->state() == QAbstractSocket::ConnectedState;
}

bool TunnelSocket::send(const QJsonObject& message)
{
    if (!isOpen()) {
        return false;
    }
    // Everything a peer does not read waits here, in memory; one that has stopped reading
    // (or asks faster than it reads the answers) would make it grow without end.
    if (m_socket->bytesToWrite() > TunnelProtocol::kMaxBacklogBytes) {
        // Logged before abort(), which empties the write buffer and with it this count. The check
        // ran before the new frame was added, so the backlog can pass the limit by up to one
        // frame.
        kTunnelSocketLog.warning(QStringLiteral("dropping a peer that does not read: %1 bytes wait for it").arg(m_socket->bytesToWrite()));
        abort();
        return false;
    }
    const std::optional<QByteArray> frame = TunnelProtocol::frame(message);
    if (!frame) {
        // Names the event or the method for the log; a message with neither is logged without a
        // name.
        const QString kind = message.value(QLatin1String(message.contains(QLatin1String("event")) ? "event" : "method")).toString();
        kTunnelSocketLog.warning(QStringLiteral("not sent: a message%1 too large for a frame").arg(kind.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(kind)));
        return false;
    }
    m_socket->write(*frame);
    return true;
}

void TunnelSocket::post(const QString& method, const QJsonObject& params)
{
    // Takes an id from the same sequence as call() but leaves no entry in m_pending, which is why
    // dispatch() drops a reply to it.
    send(TunnelProtocol::request(m_nextID++, method, params));
}

qint64 TunnelSocket::bytesToWrite() const { return m_socket->bytesToWrite(); }

void TunnelSocket::limitFrames(quint32 bytes)
{
    m_reader.limitFrames(bytes);
    if (m_tls) {
        // Bytes past the buffer stay with the kernel until the frames before them are read;
        // at the full frame size the buffer is left unbounded, as on the local socket.
        m_tls->setReadBufferSize(bytes < TunnelProtocol::kMaxFrameBytes ? qint64(bytes) + 4 : 0);
    }
}

void TunnelSocket::close()
{
    if (m_local && m_local->state() != QLocalSocket::UnconnectedState) {
        // Qt writes what is still pending before it disconnects; closed() follows from the
        // disconnected handler, possibly after this returns.
        m_local->flush();
        m_local->disconnectFromServer();
    } else if (m_tls && m_tls->state() != QAbstractSocket::UnconnectedState) {
        m_tls->flush();
        m_tls->disconnectFromHost();
    }
}

// `method` is a reference that is read again after the suspension, so the caller must keep it
// alive until the task ends, as a co_await in the same expression does.
QCoro::Task<QJsonObject> TunnelSocket::call(const QString& method, const QJsonObject& params, std::chrono::milliseconds timeout,
    CancellationToken token)
{
    token.throwIfCancelled();
    if (!isOpen()) {
        throw TunnelError(TunnelError::closed, QStringLiteral("The connection to kelvra-system is closed."));
    }
    const qint64 id = m_nextID++;
    auto waiter = std::make_unique<TunnelWaiter>();
    auto reply = std::make_shared<std::optional<QJsonObject>>();
    if (!send(TunnelProtocol::request(id, method, params))) {
        // send() also returns false for a dropped connection; only if the socket is still open was
        // the message itself the problem.
        if (isOpen()) {
            throw TunnelError(TunnelError::protocolError, QStringLiteral("The request \"%1\" is too large to send.").arg(method));
        }
        throw TunnelError(TunnelError::closed, QStringLiteral("The connection to kelvra-system is closed."));
    }
    // Replies are read from the event loop, which gets control again only at the co_await below,
    // so none can be dispatched before this entry exists.
    m_pending.insert(id, Pending { waiter.get(), reply });
    // The connection may be deleted while this call is suspended; past that point members are
    // touched only if `self` is still set.
    QPointer<TunnelSocket> self(this);
    bool answered = false;
    try {
        answered = co_await waiter->wait(timeout, token);
    } catch (...) {
        if (self) {
            // Without this, a cancelled call would leave its entry behind until the connection
            // closes.
            m_pending.remove(id);
        }
        throw;
    }
    if (self) {
        m_pending.remove(id);
    }
    // No finish in time is a timeout. A finish without a stored reply comes from failPending(), so
    // the connection ended. A timeout of 1500 ms reads as 1.5 seconds in the text.
    if (!answered) {
        throw TunnelError(TunnelError::timedOut,
            QStringLiteral("kelvra-system did not answer \"%1\" within %2 seconds.").arg(method).arg(double(timeout.count()) / 1000.0));
    }
    if (!reply->has_value()) {
        throw TunnelError(TunnelError::closed, QStringLiteral("kelvra-system closed the connection before answering \"%1\".").arg(method));
    }
    const QJsonObject message = **reply;
    if (message.contains(QLatin1String("error"))) {
        throw TunnelProtocol::replyError(message.value(QLatin1String("error")).toObject());
    }
    co_return message.value(QLatin1String("result")).toObject();
}

void TunnelSocket::readFrames()
{
    // A receiver of our signals may delete this connection (its owner dropping it).
    const QPointer<TunnelSocket> self(this);
    // This runs as a slot, and an exception must not reach Qt's event loop; a malformed frame or a
    // wrong version therefore ends just this connection.
    try {
        if (m_budget) {
            readFramesWithinBudget();
        } else {
            readAllFrames();
        }
    } catch (const std::exception& error) {
        kTunnelSocketLog.warning(QStringLiteral("closing a connection: %1").arg(describeError(error)));
        if (self) {
            abort();
        }
    }
}

void TunnelSocket::readAllFrames()
{
    const QPointer<TunnelSocket> self(this);
    m_reader.append(m_socket->readAll());
    // One read can bring several frames or part of one; a part stays in m_reader until more bytes
    // arrive.
    while (auto message = m_reader.next()) {
        dispatch(*message);
        if (!self || m_closed) {
            return;
        }
    }
}

void TunnelSocket::readFramesWithinBudget()
{
    const QPointer<TunnelSocket> self(this);
    while (!m_closed) {
        // Loops because bytes left in Qt's buffer may bring no new readyRead. It ends when nothing
        // is left to read or no room is free; in the latter case the budget's released signal
        // starts it again.
        const qint64 room = roomForReading();
        const QByteArray bytes = room > 0 ? m_socket->read(room) : QByteArray();
        if (bytes.isEmpty()) {
            return;
        }
        m_reader.append(bytes);
        while (auto message = m_reader.next()) {
            // Before dispatch(), which may throw or delete this object.
            frameTaken();
            dispatch(*message);
            if (!self || m_closed) {
                return;
            }
        }
    }
}

qint64 TunnelSocket::roomForReading()
{
    // With nothing reserved and 10000 bytes buffered, 32768 - 10000 = 22768 may be read. While a
    // reservation is held, a second one is never asked for.
    const qint64 room = TunnelReadBudget::kAllowanceBytes + m_reserved - m_reader.buffered();
    if (room > 0 || m_reserved > 0) {
        return room;
    }
    // Past the allowance the frame at the head is a large one: all of it, or none yet.
    const std::optional<quint32> length = m_reader.headLength();
    if (!length) {
        return 0;
    }
    // Length prefix included: with 32768 bytes buffered, a head length of 100000 reserves 100004,
    // and the last line then allows 100004 more bytes, which covers the rest of the frame and some
    // of what follows.
    const qint64 frame = 4 + qint64(*length);
    if (!m_budget->reserve(frame)) {
        // The frame timer is not started here, so waiting for room does not count against the
        // peer's time.
        m_waitingForRoom = true;
        return 0;
    }
    m_reserved = frame;
    // The most m_reader can hold under this reservation, by the sum that limits each read.
    m_reader.reserve(TunnelReadBudget::kAllowanceBytes + frame);
    m_frameTimer->start(m_budget->frameTime());
    return TunnelReadBudget::kAllowanceBytes + m_reserved - m_reader.buffered();
}

void TunnelSocket::frameTaken()
{
    // Frames before a large one are whole and taken first: the first frame taken after a
    // reservation is the one it was for.
    releaseRoom();
}

void TunnelSocket::releaseRoom()
{
    // Makes repeated calls harmless: the frame, the timer, the disconnect and the destructor can
    // each get here.
    if (m_reserved > 0) {
        m_frameTimer->stop();
        if (m_budget) {
            // This emits released() while m_reserved still has its old value. The sockets'
            // handlers only queue a read; one that came back here directly would return the room
            // twice.
            m_budget->release(m_reserved);
        }
        m_reserved = 0;
    }
}

void TunnelSocket::dispatch(const QJsonObject& message)
{
    // A missing or non-numeric version reads as -1 and is handled as a mismatch.
    if (message.value(QLatin1String("version")).toInt(-1) != TunnelProtocol::kVersion) {
        if (message.contains(QLatin1String("method"))) {
            send(TunnelProtocol::errorReply(message.value(QLatin1String("id")).toInteger(), QStringLiteral("KelvraTunnel"),
                TunnelError::protocolError, QStringLiteral("Unsupported tunnel protocol version.")));
            // Flushed now because the throw below makes readFrames() abort the socket, which would
            // discard the error reply.
            if (m_local) {
                m_local->flush();
            } else {
                m_tls->flush();
            }
        }
        throw TunnelError(TunnelError::protocolError, QStringLiteral("Unsupported tunnel protocol version."));
    }
    // Requests carry an id as well, so "method" has to be tested before "id", or a request would
    // be taken for a reply.
    if (message.contains(QLatin1String("method"))) {
        Q_EMIT requestReceived(message.value(QLatin1String("id")).toInteger(), message.value(QLatin1String("method")).toString(),
            message.value(QLatin1String("params")).toObject());
    } else if (message.contains(QLatin1String("event"))) {
        Q_EMIT eventReceived(message.value(QLatin1String("event")).toString(), message.value(QLatin1String("data")).toObject());
    } else if (message.contains(QLatin1String("id"))) {
        // take() removes the entry, so a second reply with the same id finds nothing. An unknown
        // id gives an empty Pending, whose null `reply` is skipped.
        const auto pending = m_pending.take(message.value(QLatin1String("id")).toInteger());
        if (pending.reply) {
            *pending.reply = message;
            wake(pending.waiter);
        }
    }
}

void TunnelSocket::failPending()
{
    // The map is emptied first, so the calls, resuming later, find their entries gone. No reply is
    // stored for them, which call() turns into its closed error.
    const auto pending = std::exchange(m_pending, {});
    for (const Pending& entry : pending) {
        wake(entry.waiter);
    }
}

} // namespace kelvra

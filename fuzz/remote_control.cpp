// What a remote peer sends once its TLS connection stands, fed to the gate every remote peer
// passes (RemoteControlGate) through the same frame reader: any bytes, cut into frames or
// not, end in a closed connection or a peer let through; and a peer is let through exactly
// when its first request is "remote.authenticate" with the secret, in the protocol's version,
// and no frame before it is longer than the gate allows.

#include "Library/tunnel/RemoteControlGate.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"
#include "fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QPointer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kelvra;

namespace {

const QByteArray kSecret = QByteArrayLiteral("fuzz-remote-secret-7f3a");

// Whether the peer's first request is the authentication with the secret, as the protocol
// defines it: events and replies before it are passed over, a message of another version or
// a broken frame ends the connection first. Empty when no request arrives.
std::optional<bool> firstRequestAuthenticates(const QByteArray& stream)
{
    TunnelProtocol::FrameReader reader;
    reader.limitFrames(RemoteControlGate::kMaxFirstFrameBytes);
    reader.append(stream);
    try {
        while (const std::optional<QJsonObject> message = reader.next()) {
            if (message->value(QLatin1String("version")).toInt(-1) != TunnelProtocol::kVersion) {
                return false;
            }
            if (message->contains(QLatin1String("method"))) {
                return message->value(QLatin1String("method")).toString() == QLatin1String("remote.authenticate")
                    && message->value(QLatin1String("params")).toObject().value(QLatin1String("secret")).toString().toUtf8() == kSecret;
            }
        }
    } catch (const TunnelError&) {
        return false;
    }
    return std::nullopt;
}

// Hands the whole stream to the peer's end, reading on our end between writes so that a
// stream longer than the socket's buffer never blocks, then ends the stream.
void sendAll(int fd, const QByteArray& stream)
{
    qsizetype at = 0;
    while (at < stream.size()) {
        const ssize_t written = ::write(fd, stream.constData() + at, size_t(stream.size() - at));
        if (written > 0) {
            at += written;
        } else if (errno == EAGAIN || errno == EINTR) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        } else {
            break; // our end closed the connection
        }
    }
    ::shutdown(fd, SHUT_WR);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray stream = fuzz::bytes(data, size).toByteArray();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        fuzz::fail("a socket pair", QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    auto* local = new QLocalSocket;
    local->setSocketDescriptor(fds[0]);
    QPointer<TunnelSocket> socket = new TunnelSocket(local);
    bool authenticated = false;
    RemoteControlGate gate(kSecret);
    QObject::connect(&gate, &RemoteControlGate::peerAuthenticated, [&] { authenticated = true; });
    gate.admit(socket, QStringLiteral("192.0.2.1"));
    sendAll(fds[1], stream);

    QElapsedTimer waited;
    waited.start();
    while (socket && socket->isOpen() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete socket.data();
    ::close(fds[1]);

    const std::optional<bool> expected = firstRequestAuthenticates(stream);
    KELVRA_FUZZ_REQUIRE(authenticated == expected.value_or(false), fuzz::shown(stream));
    return 0;
}

/*
 * Opens the TLS port for remote control and follows each connection from its arrival to an
 * authenticated peer. start() checks address, secret, certificate and key before it listens, then
 * creates the gate and connects its signals. acceptConnection() numbers each connection; under
 * that number m_peers tracks its stage and limits how many wait, and m_unauthenticated finds its
 * socket. After the handshake a TunnelSocket takes the connection over and the gate decides on it.
 * Both records are dropped when the peer authenticates or its socket is destroyed.
 */
#include "Library/tunnel/RemoteControlListener.h"

#include "Library/core/SystemLog.h"
#include "Library/storage/SecretStore.h"
#include "Library/tunnel/RemoteControlGate.h"
#include "Library/tunnel/RemoteControlSecret.h"
#include "Library/tunnel/RemoteControlServer.h"
#include "Library/tunnel/RemoteControlSettings.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCipher>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <memory>

#include <sys/ioctl.h>
#include <unistd.h>

namespace kelvra {
namespace {

const SystemLog kRemoteControlListenerLog("RemoteControlListener");

// "host:port" or "[v6]:port".
bool parseAddress(const QString& text, QHostAddress& address, quint16& port)
{
    // The last colon is the one before the port, so "[::1]:8443" splits into "[::1]" and 8443.
    // With the colon first, as in ":8443", there is no host and the text is rejected.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0) {
        return false;
    }
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    // Port 0 is refused, as it would let the system pick one. setAddress() takes numeric addresses
    // and does no name lookup, so "localhost:8443" fails here.
    if (!ok || number < 1 || number > 65535 || !address.setAddress(host)) {
        return false;
    }
    port = quint16(number);
    return true;
}

// Forward-secret key exchange and authenticated encryption only.
QList<QSslCipher> ciphers()
{
    QList<QSslCipher> chosen;
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
        // TLS 1.3 has nothing else; before it, only ECDHE keeps a session secret once the
        // key is lost, and only GCM and ChaCha20-Poly1305 authenticate what they encrypt.
        const QString encryption = cipher.encryptionMethod();
        // Compared by prefix because the names carry the key size too, as in "AESGCM(256)".
        const bool aead = encryption.startsWith(QLatin1String("AESGCM")) || encryption.startsWith(QLatin1String("CHACHA20"));
        if (cipher.protocol() == QSsl::TlsV1_3 || (cipher.keyExchangeMethod() == QLatin1String("ECDH") && aead)) {
            chosen.append(cipher);
        }
    }
    return chosen;
}

} // namespace

RemoteControlListener::RemoteControlListener(QObject* parent) : QObject(parent) {}
RemoteControlListener::~RemoteControlListener() = default;

// Writes to the keyring only: a listener already started goes on with the secret it read in
// start().
bool RemoteControlListener::storeSecret(const QByteArray& secret)
{
    const auto status = SecretStore::shared().write(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount(), secret);
    if (status != SecretStore::Status::ok) {
        kRemoteControlListenerLog.error(QStringLiteral("cannot store the remote-control secret: the keyring is not available"));
        return false;
    }
    return true;
}

bool RemoteControlListener::start()
{
    const QString addressText = RemoteControlSettings::listenAddress();
    // No address means remote control is not wanted, so this returns without the error that the
    // failures below log.
    if (addressText.isEmpty()) {
        return false;
    }
    QHostAddress address;
    quint16 port = 0;
    if (!parseAddress(addressText, address, port)) {
        kRemoteControlListenerLog.error(QStringLiteral("remote control stays off: the listen address %1 is not host:port").arg(addressText));
        return false;
    }
    const auto secret = SecretStore::shared().read(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount());
    // An empty secret counts as none, since the gate would match nothing against it.
    if (secret.status != SecretStore::Status::ok || secret.data.isEmpty()) {
        kRemoteControlListenerLog.error(QStringLiteral("remote control stays off: no secret is stored (kelvra-system --set-remote-control-secret)"));
        return false;
    }
    // One stored before the rule was kept: it would guard the port no better than then.
    if (const std::optional<QString> weakness = RemoteControlSecret::weakness(secret.data)) {
        kRemoteControlListenerLog.error(QStringLiteral("remote control stays off: %1").arg(*weakness));
        return false;
    }
    const auto chain = QSslCertificate::fromPath(RemoteControlSettings::certificateFile(), QSsl::Pem);
    QFile keyFile(RemoteControlSettings::keyFile());
    QSslKey key;
    if (keyFile.open(QIODevice::ReadOnly)) {
        const QByteArray pem = keyFile.readAll();
        // The key is tried as EC first and then as RSA; one that is neither stays null and is
        // refused below.
        key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
        if (key.isNull()) {
            key = QSslKey(pem, QSsl::Rsa, QSsl::Pem);
        }
    }
    // A key file that could not be opened also leaves the key null, so this covers both cases.
    if (chain.isEmpty() || key.isNull()) {
        kRemoteControlListenerLog.error(QStringLiteral("remote control stays off: the certificate or key file cannot be read"));
        return false;
    }
    m_configuration = QSslConfiguration::defaultConfiguration();
    m_configuration.setLocalCertificateChain(chain);
    m_configuration.setPrivateKey(key);
    m_configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // peers prove themselves with the secret
    m_configuration.setProtocol(QSsl::TlsV1_2OrLater);
    m_configuration.setCiphers(ciphers());
    m_server = new RemoteControlServer(this);
    if (!m_server->listen(address, port)) {
        kRemoteControlListenerLog.error(QStringLiteral("remote control stays off: cannot listen on %1: %2").arg(addressText, m_server->errorString()));
        // Deleted and reset at once, so that a failed start leaves no server behind.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // acceptConnection() uses the gate, so it is created before the server's signal is connected.
    m_gate = new RemoteControlGate(secret.data, this);
    QObject::connect(m_server, &RemoteControlServer::connectionArrived, this, &RemoteControlListener::acceptConnection);
    // Reads back the number that acceptConnection() put on the tunnel socket, which links the
    // gate's signals to the records here.
    const auto idOf = [](TunnelSocket* socket) { return socket->property("remoteControlPeer").toULongLong(); };
    QObject::connect(m_gate, &RemoteControlGate::secretGiven, this,
        [this, idOf](TunnelSocket* socket) { m_peers.advance(idOf(socket), RemoteControlPeers::Stage::secretGiven); });
    QObject::connect(m_gate, &RemoteControlGate::peerRefused, this, [this, idOf](TunnelSocket* socket) {
        if (socket) {
            m_peers.refuse(idOf(socket));
        }
    });
    // A guessing address keeps fewer peers waiting, from its first wrong secret on.
    QObject::connect(m_gate, &RemoteControlGate::guessedWrong, this, [this](const QString& address) {
        // limit() names the peers to end, and drop() ends them; the callback lets it ask which
        // ones have sent anything.
        for (const quint64 id : m_peers.limit(address, RemoteControlPeers::kPerGuessingAddress, [this](quint64 peer) { return hasSentBytes(peer); })) {
            drop(id);
        }
    });
    QObject::connect(m_gate, &RemoteControlGate::peerAuthenticated, this, [this, idOf](TunnelSocket* socket) {
        const quint64 id = idOf(socket);
        // Clearing both records frees the peer's place, and drop() can no longer find the
        // connection, so later limits cannot end an authenticated peer.
        m_peers.remove(id);
        m_unauthenticated.remove(id);
        Q_EMIT peerAuthenticated(socket);
    });
    kRemoteControlListenerLog.info(QStringLiteral("remote control listens on %1").arg(addressText));
    return true;
}

void RemoteControlListener::acceptConnection(qintptr descriptor)
{
    auto* tls = new QSslSocket(this);
    // A descriptor the socket did not take over is still this function's to close.
    if (!tls->setSocketDescriptor(descriptor)) {
        ::close(int(descriptor));
        delete tls;
        return;
    }
    const quint64 id = m_nextID++;
    const QString address = RemoteControlPeers::addressKey(tls->peerAddress());
    m_unauthenticated.insert(id, tls);
    // However the connection ends, destroying its socket gives its place back.
    QObject::connect(tls, &QObject::destroyed, this, [this, id] {
        m_peers.remove(id);
        m_unauthenticated.remove(id);
    });
    // An address with remembered wrong secrets gets the smaller limit from the moment it connects.
    const QList<quint64> dropped = m_peers.add(id, address, [this](quint64 peer) { return hasSentBytes(peer); },
        m_gate->hasGuessed(address) ? RemoteControlPeers::kPerGuessingAddress : RemoteControlPeers::kPerAddress);
    for (const quint64 old : dropped) {
        drop(old);
    }
    // The new connection may itself be the one over the limit; drop() has then aborted it, and no
    // handshake may start.
    if (dropped.contains(id)) {
        return;
    }
    // The client speaks first in TLS, so encrypted bytes going out mean that the peer has already
    // sent some.
    QObject::connect(tls, &QSslSocket::encryptedBytesWritten, this, [this, id] { m_peers.advance(id, RemoteControlPeers::Stage::handshaking); });
    QObject::connect(tls, &QSslSocket::encrypted, this, [this, id] { m_peers.advance(id, RemoteControlPeers::Stage::encrypted); });
    // Until its handshake is done the connection is this listener's to end; then its
    // tunnel socket's.
    auto handedOn = std::make_shared<bool>(false);
    // Disconnection, error and timeout share this handler. Once the connection is handed on it
    // does nothing, so a late timeout cannot cut off a peer that is with the gate.
    const auto endHandshake = [tls, handedOn] {
        if (!*handedOn) {
            tls->abort();
            tls->deleteLater();
        }
    };
    QObject::connect(tls, &QSslSocket::disconnected, tls, endHandshake);
    QObject::connect(tls, &QSslSocket::errorOccurred, tls, endHandshake);
    QTimer::singleShot(RemoteControlGate::authenticationLimit, tls, endHandshake);
    // Qt runs slots in the order they were connected, so m_peers has moved to Stage::encrypted
    // before the socket is admitted.
    QObject::connect(tls, &QSslSocket::encrypted, this, [this, tls, id, address, handedOn] {
        *handedOn = true;
        auto* socket = new TunnelSocket(tls, this);
        // Set before admit(), because the handlers of the gate's signals find the peer by this
        // number.
        socket->setProperty("remoteControlPeer", id);
        m_gate->admit(socket, address);
    });
    // Encryption starts last, when all handlers are connected, so none of its signals is missed.
    tls->setSslConfiguration(m_configuration);
    tls->startServerEncryption();
}

bool RemoteControlListener::hasSentBytes(quint64 id) const
{
    const QPointer<QSslSocket> tls = m_unauthenticated.value(id);
    if (!tls) {
        return false;
    }
    // What the kernel holds for it counts too: the host may not have come to read it yet.
    int waiting = 0;
    // The kernel is asked only if Qt has buffered nothing; a failed ioctl counts as nothing sent.
    return tls->encryptedBytesAvailable() > 0 || (::ioctl(int(tls->socketDescriptor()), FIONREAD, &waiting) == 0 && waiting > 0);
}

void RemoteControlListener::drop(quint64 id)
{
    // take() removes the entry before the abort, so a second drop() of the same number finds
    // nothing and returns.
    const QPointer<QSslSocket> tls = m_unauthenticated.take(id);
    if (!tls) {
        return;
    }
    // Once handed on, the tunnel socket owns the connection and goes with it.
    QObject* owner = qobject_cast<TunnelSocket*>(tls->parent()) ? tls->parent() : tls.data();
    // abort() closes at once without waiting for unsent data. Deletion is left to the event loop,
    // because drop() is also reached from signal handlers, with sockets still in use further up
    // the call stack.
    tls->abort();
    owner->deleteLater();
}

} // namespace kelvra

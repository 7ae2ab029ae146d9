#include "Library/tunnel/RemoteControlListener.h"

#include "Library/core/SystemLog.h"
#include "Library/storage/SecretStore.h"
#include "Library/tunnel/RemoteControlGate.h"
#include "Library/tunnel/RemoteControlSettings.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QFile>
#include <QHostAddress>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace kelvra {
namespace {

const SystemLog kRemoteControlListenerLog("RemoteControlListener");

// "host:port" or "[v6]:port".
bool parseAddress(const QString& text, QHostAddress& address, quint16& port)
{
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
    if (!ok || number < 1 || number > 65535 || !address.setAddress(host)) {
        return false;
    }
    port = quint16(number);
    return true;
}

} // namespace

RemoteControlListener::RemoteControlListener(QObject* parent) : QObject(parent) {}
RemoteControlListener::~RemoteControlListener() = default;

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
    if (secret.status != SecretStore::Status::ok || secret.data.isEmpty()) {
        kRemoteControlListenerLog.error(QStringLiteral("remote control stays off: no secret is stored (kelvra-system --set-remote-control-secret)"));
        return false;
    }
    const auto chain = QSslCertificate::fromPath(RemoteControlSettings::certificateFile(), QSsl::Pem);
    QFile keyFile(RemoteControlSettings::keyFile());
    QSslKey key;
    if (keyFile.open(QIODevice::ReadOnly)) {
        const QByteArray pem = keyFile.readAll();
        key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
        if (key.isNull()) {
            key = QSslKey(pem, QSsl::Rsa, QSsl::Pem);
        }
    }
    if (chain.isEmpty() || key.isNull()) {
        kRemoteControlListenerLog.error(QStringLiteral("remote control stays off: the certificate or key file cannot be read"));
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // peers prove themselves with the secret
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    m_server = new QSslServer(this);
    m_server->setSslConfiguration(configuration);
    m_server->setHandshakeTimeout(int(std::chrono::milliseconds(RemoteControlGate::authenticationLimit).count()));
    if (!m_server->listen(address, port)) {
        kRemoteControlListenerLog.error(QStringLiteral("remote control stays off: cannot listen on %1: %2").arg(addressText, m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_secret = secret.data;
    QObject::connect(m_server, &QSslServer::pendingConnectionAvailable, this, &RemoteControlListener::acceptConnections);
    QObject::connect(m_server, &QSslServer::errorOccurred, this,
        [](QSslSocket*, QAbstractSocket::SocketError) { kRemoteControlListenerLog.info(QStringLiteral("a remote peer's TLS handshake failed")); });
    kRemoteControlListenerLog.info(QStringLiteral("remote control listens on %1").arg(addressText));
    return true;
}

void RemoteControlListener::acceptConnections()
{
    while (QTcpSocket* connection = m_server->nextPendingConnection()) {
        auto* tls = qobject_cast<QSslSocket*>(connection);
        if (!tls || !tls->isEncrypted()) {
            connection->abort();
            connection->deleteLater();
            continue;
        }
        RemoteControlGate::admit(new TunnelSocket(tls, this), m_secret,
            [this](TunnelSocket* socket) { Q_EMIT peerAuthenticated(socket); });
    }
}

} // namespace kelvra

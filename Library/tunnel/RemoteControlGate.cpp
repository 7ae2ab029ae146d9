#include "Library/tunnel/RemoteControlGate.h"

#include "Library/core/Sha256.h"
#include "Library/core/SystemLog.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace kelvra::RemoteControlGate {
namespace {

const SystemLog kRemoteControlGateLog("RemoteControlGate");
constexpr std::chrono::seconds kRefusalDelay(1);

} // namespace

bool sameSecret(const QByteArray& given, const QByteArray& expected)
{
    // Digests have one length, so the loop's time tells nothing about either secret.
    const QByteArray a = Sha256::digest(given);
    const QByteArray b = Sha256::digest(expected);
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0 && !expected.isEmpty();
}

void admit(TunnelSocket* socket, const QByteArray& secret, std::function<void(TunnelSocket*)> authenticated)
{
    QPointer<TunnelSocket> guarded(socket);
    auto refuse = [guarded](qint64 id, TunnelError::Code code, const QString& description) {
        if (guarded) {
            guarded->send(TunnelProtocol::errorReply(id, QStringLiteral("KelvraTunnel"), code, description));
            guarded->close();
        }
    };
    QObject::connect(socket, &TunnelSocket::closed, socket, &QObject::deleteLater);
    QTimer::singleShot(authenticationLimit, socket, [socket] {
        if (socket->property("authenticated").toBool()) {
            return;
        }
        kRemoteControlGateLog.warning(QStringLiteral("closing a remote peer that did not authenticate in time"));
        socket->close();
    });
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(socket, &TunnelSocket::requestReceived, socket,
        [socket, secret, refuse, connection, authenticated = std::move(authenticated)](
            qint64 id, const QString& method, const QJsonObject& params) {
            QObject::disconnect(*connection);
            if (method != QLatin1String("remote.authenticate")) {
                kRemoteControlGateLog.warning(QStringLiteral("a remote peer asked for something before authenticating; closed"));
                refuse(id, TunnelError::authenticationFailed, QStringLiteral("Authenticate first."));
                return;
            }
            if (!sameSecret(params.value(QLatin1String("secret")).toString().toUtf8(), secret)) {
                kRemoteControlGateLog.warning(QStringLiteral("a remote peer gave a wrong secret; closing after a delay"));
                QTimer::singleShot(kRefusalDelay, socket,
                    [refuse, id] { refuse(id, TunnelError::authenticationFailed, QStringLiteral("The secret is wrong.")); });
                return;
            }
            socket->setProperty("authenticated", true);
            socket->send(TunnelProtocol::reply(id, {}));
            kRemoteControlGateLog.info(QStringLiteral("a remote peer authenticated"));
            authenticated(socket);
        });
}

} // namespace kelvra::RemoteControlGate

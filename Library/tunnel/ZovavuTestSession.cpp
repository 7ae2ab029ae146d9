/*
 * Ties a test's reports to the life of one connection. Events pass to the deliver callback until
 * it returns true; a connection that closes earlier calls the lost callback instead.
 */
#include "Library/tunnel/ZovavuTestSession.h"

#include "Library/core/SystemLog.h"
#include "Library/tunnel/RemoteReportCaps.h"
#include "Library/tunnel/TunnelSocket.h"

namespace kelvra {
namespace {
const SystemLog kZovavuTestSessionLog("ZovavuTestSession");
}

ZovavuTestSession::ZovavuTestSession(std::unique_ptr<TunnelSocket> socket, Deliver deliver, Lost lost)
    : m_socket(std::move(socket))
{
    TunnelSocket* raw = m_socket.get();
    // Shared by both handlers: once a report has ended the test, later events and the closing of
    // the connection are ignored.
    auto ended = std::make_shared<bool>(false);
    const bool remote = raw->isRemote();
    QObject::connect(raw, &TunnelSocket::eventReceived, raw, [deliver = std::move(deliver), ended, remote](const QString& name, const QJsonObject& data) {
        // An oversized report is dropped without ending the test; the next one is still delivered.
        if (remote && !withinRemoteReportCaps(data)) {
            kZovavuTestSessionLog.warning(QStringLiteral("dropped a \"%1\" report of the remote engine's test: it is larger than any engine sends").arg(name.left(64)));
            return;
        }
        if (!*ended && deliver(name, data)) {
            *ended = true;
        }
    });
    QObject::connect(raw, &TunnelSocket::closed, raw, [lost = std::move(lost), ended] {
        if (!std::exchange(*ended, true) && lost) {
            lost();
        }
    });
}

ZovavuTestSession::ZovavuTestSession() = default;

ZovavuTestSession::~ZovavuTestSession() { close(); }

void ZovavuTestSession::close()
{
    if (!m_socket) {
        return;
    }
    // Our own close is no loss: nothing is reported after it.
    QObject::disconnect(m_socket.get(), nullptr, nullptr, nullptr);
    m_socket->close();
    // Deleted later because close() may be called from a handler that this very socket's signal is
    // running. The release also leaves m_socket null, so a second close() returns at once.
    m_socket.release()->deleteLater();
}

} // namespace kelvra

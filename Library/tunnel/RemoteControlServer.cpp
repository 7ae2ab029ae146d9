#include "Library/tunnel/RemoteControlServer.h"

#include "Library/core/SystemLog.h"

#include <QTimer>

#include <utility>

namespace kelvra {
namespace {
const SystemLog kRemoteControlServerLog("RemoteControlServer");
}

RemoteControlServer::RemoteControlServer(QObject* parent) : QTcpServer(parent)
{
    QObject::connect(this, &QTcpServer::acceptError, this, &RemoteControlServer::pauseAfter);
}

void RemoteControlServer::pauseAfter(QAbstractSocket::SocketError)
{
    if (!std::exchange(m_pauseReported, true)) {
        kRemoteControlServerLog.warning(
            QStringLiteral("cannot accept a connection now (%1); trying again every %2 ms").arg(errorString()).arg(kPause.count()));
    }
    // The connection stays queued with the kernel meanwhile.
    QTimer::singleShot(kPause, this, [this] { resumeAccepting(); });
}

void RemoteControlServer::incomingConnection(qintptr descriptor)
{
    m_pauseReported = false;
    // QTcpServer accepts until its queue is empty; a receiver that closed old peers right
    // here would let them reconnect into this same loop without end.
    if (m_arrived.isEmpty()) {
        QMetaObject::invokeMethod(this, &RemoteControlServer::deliver, Qt::QueuedConnection);
    }
    m_arrived.append(descriptor);
}

void RemoteControlServer::deliver()
{
    const QList<qintptr> arrived = std::exchange(m_arrived, {});
    for (const qintptr descriptor : arrived) {
        Q_EMIT connectionArrived(descriptor);
    }
}

} // namespace kelvra

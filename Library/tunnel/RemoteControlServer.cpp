#include "Library/tunnel/RemoteControlServer.h"

#include <utility>

namespace kelvra {

RemoteControlServer::RemoteControlServer(QObject* parent) : QTcpServer(parent) {}

void RemoteControlServer::incomingConnection(qintptr descriptor)
{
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

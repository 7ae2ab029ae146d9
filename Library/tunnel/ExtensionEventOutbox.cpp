/*
 * Queues a stream's events and hands them to the socket as it drains. send and sendSeries append
 * to m_waiting and call flush, which also runs whenever the socket has written bytes, so the queue
 * moves on by itself. fail ends the stream, after which new events are ignored.
 */
#include "Library/tunnel/ExtensionEventOutbox.h"

#include "Library/tunnel/ToolTestCodec.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/TunnelSocket.h"

namespace kelvra {

ExtensionEventOutbox::ExtensionEventOutbox(TunnelSocket* socket, QString errorEvent)
    : QObject(socket)
    , m_socket(socket)
    , m_errorEvent(std::move(errorEvent))
{
    QObject::connect(socket, &TunnelSocket::bytesWritten, this, &ExtensionEventOutbox::flush);
}

void ExtensionEventOutbox::send(const QString& name, const QJsonObject& data)
{
    if (m_ended) {
        return;
    }
    m_waiting.push_back(TunnelProtocol::event(name, data));
    flush();
}

void ExtensionEventOutbox::sendSeries(const QString& name, const QList<QJsonObject>& data)
{
    if (m_ended) {
        return;
    }
    // A length above zero means none of the last series has left. Its parts are cut out of the
    // queue, other waiting events keep their order, and the new series joins at the end.
    if (m_seriesLength > 0) {
        const auto start = m_waiting.begin() + std::ptrdiff_t(m_seriesStart);
        m_waiting.erase(start, start + std::ptrdiff_t(m_seriesLength));
    }
    m_seriesStart = m_waiting.size();
    m_seriesLength = std::size_t(data.size());
    for (const QJsonObject& part : data) {
        m_waiting.push_back(TunnelProtocol::event(name, part));
    }
    flush();
}

void ExtensionEventOutbox::fail(const QString& description)
{
    if (m_ended) {
        return;
    }
    // Set before the send, so neither flush nor a later call can put anything after the error
    // event.
    m_ended = true;
    m_waiting.clear();
    m_seriesLength = 0;
    m_socket->send(TunnelProtocol::event(m_errorEvent, ToolTestCodec::encodeError(description)));
}

void ExtensionEventOutbox::flush()
{
    // A frame's worth may wait in the socket: the next event goes once the peer has read the
    // rest, so a long series never counts against the peer as unread.
    while (!m_ended && !m_waiting.empty() && m_socket->isOpen() && m_socket->bytesToWrite() < qint64(TunnelProtocol::kMaxFrameBytes)) {
        const QJsonObject message = std::move(m_waiting.front());
        m_waiting.pop_front();
        // m_seriesStart counts the events still ahead of the series. With 2 ahead, two departures
        // bring it to 0 and the third is the series' first part.
        if (m_seriesLength > 0 && m_seriesStart-- == 0) {
            // Begun: it goes out whole.
            m_seriesLength = 0;
            m_seriesStart = 0;
        }
        // A send that fails because the socket closed is no error to report. Otherwise fail sets
        // m_ended, which also stops this loop.
        if (!m_socket->send(message) && m_socket->isOpen()) {
            fail(QStringLiteral("A report of %1 was too large to send.").arg(message.value(QLatin1String("event")).toString()));
        }
    }
}

} // namespace kelvra

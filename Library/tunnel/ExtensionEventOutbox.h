#pragma once
// The events of one stream that kelvra-system runs for a connection (a test, a Tailscale
// subscription or ping), on their way to it: sent in order, each once the peer has read all
// but a frame of what went before, so that a report in many events never makes the peer
// look like one that stopped reading. A report in a series (the parts of one status) may be
// superseded: a newer series replaces one still waiting whole, never one begun. A report
// that cannot be sent (too large for a frame) ends the stream instead, with its error event
// and `description`; nothing is sent after an error. A child of the socket. Main thread.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>

namespace kelvra {

class TunnelSocket;

class ExtensionEventOutbox : public QObject {
    Q_OBJECT

public:
    // `errorEvent` is the stream's error event ({"message"}, ToolTestCodec).
    ExtensionEventOutbox(TunnelSocket* socket, QString errorEvent);

    void send(const QString& name, const QJsonObject& data);
    // Events of one report, all of the same name.
    void sendSeries(const QString& name, const QList<QJsonObject>& data);
    // Sends the error event at once, dropping what waits, and nothing after it.
    void fail(const QString& description);

    bool hasEnded() const { return m_ended; }

private:
    void flush();

    TunnelSocket* m_socket;
    QString m_errorEvent;
    std::deque<QJsonObject> m_waiting;
    // Where in m_waiting the last series begins and how long it is, while none of it has
    // left: it may still be replaced.
    std::size_t m_seriesStart = 0;
    std::size_t m_seriesLength = 0;
    bool m_ended = false;
};

} // namespace kelvra

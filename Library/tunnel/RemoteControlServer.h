#pragma once
// The TCP listener under the remote-control port. It only takes connections off the queue
// and hands their descriptors on, a batch per turn of the event loop: it never counts
// them as pending, so nothing a peer does (such as dying in its TLS handshake) can make it
// stop accepting, and closing peers never sends it straight back to the queue. An accept
// that fails (the process out of descriptors) pauses it for kPause, not for good as
// QTcpServer would. Main thread.

#include <QList>
#include <QTcpServer>

#include <chrono>

namespace kelvra {

class RemoteControlServer : public QTcpServer {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPause { 200 };

    explicit RemoteControlServer(QObject* parent = nullptr);

Q_SIGNALS:
    // A new connection; the receiver owns `descriptor` (and closes it when it cannot use it).
    void connectionArrived(qintptr descriptor);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void deliver();
    void pauseAfter(QAbstractSocket::SocketError error);

    QList<qintptr> m_arrived;
    bool m_pauseReported = false;
};

} // namespace kelvra

#pragma once
// Hostile peers of the remote-control port, all from 127.0.0.2 (an address of their own on
// loopback, so that the client with the right secret, from 127.0.0.1, is another machine
// to the host). Each kind is bounded in the connections it opens.

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

class QSslSocket;

namespace kelvra::test {

// The attackers' own loopback address.
extern const char* const kAttackerAddress;

// A TCP connection from kAttackerAddress to 127.0.0.1:`port`, connected and blocking; -1
// when it cannot be had.
int connectFromAttacker(quint16 port);

// Peers that connect and never send a byte, each opened again as soon as the host closes
// it (up to a bound of connections in all). They run on a thread of their own, so the
// host's pace, not the test's event loop, decides how fast they come back.
class IdlePeers {
public:
    IdlePeers(quint16 port, int count);
    ~IdlePeers();
    IdlePeers(const IdlePeers&) = delete;
    IdlePeers& operator=(const IdlePeers&) = delete;

    // Connections opened so far.
    int opened() const { return m_opened.load(); }

private:
    void run(quint16 port, int count);

    std::atomic<bool> m_stop { false };
    std::atomic<int> m_opened { 0 };
    std::thread m_thread;
};

// TLS peers that do what `behaviour` says once their handshake is done (certificates are
// not checked: they are attackers, not clients). On the test's thread.
class TlsPeers : public QObject {
    Q_OBJECT

public:
    // Called once a peer's handshake is done, and on every later readyRead and bytesWritten.
    using Behaviour = std::function<void(QSslSocket* peer)>;

    // Opens `count` peers at once; with `reopen`, a peer the host closes is opened again
    // until `maximum` connections were opened in all.
    TlsPeers(quint16 port, int count, bool reopen, int maximum, Behaviour behaviour);
    ~TlsPeers() override;

    int opened() const { return m_opened; }
    int encrypted() const { return m_encrypted; }
    int closed() const { return m_closed; }
    // Stops reopening and closes every peer.
    void stop();

private:
    void open();

    quint16 m_port;
    bool m_reopen;
    int m_maximum;
    Behaviour m_behaviour;
    int m_opened = 0;
    int m_encrypted = 0;
    int m_closed = 0;
    bool m_stopped = false;
};

} // namespace kelvra::test

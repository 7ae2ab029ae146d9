#pragma once
// Hostile peers of the remote-control port, from addresses of their own on loopback
// (127.0.0.2 and up), so that the client with the right secret, from 127.0.0.1, is another
// machine to the host. Each kind is bounded in the connections it opens.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QSslSocket;

namespace kelvra::test {

// The first attacker's address, and the n-th (0-based) of those after it.
extern const char* const kAttackerAddress;
QByteArray attackerAddress(int index);

// A TCP connection from `from` to 127.0.0.1:`port`, connected and blocking; -1 when it
// cannot be had.
int connectFromAttacker(quint16 port, const QByteArray& from = kAttackerAddress);

// Peers that connect and never send a byte, each opened again as soon as the host closes
// it (up to a bound of connections in all). They run on a thread of their own, so the
// host's pace, not the test's event loop, decides how fast they come back.
class IdlePeers {
public:
    IdlePeers(quint16 port, int count, QByteArray from = kAttackerAddress);
    ~IdlePeers();
    IdlePeers(const IdlePeers&) = delete;
    IdlePeers& operator=(const IdlePeers&) = delete;

    // Connections opened so far.
    int opened() const { return m_opened.load(); }

private:
    void run(quint16 port, int count, const QByteArray& from);

    std::atomic<bool> m_stop { false };
    std::atomic<int> m_opened { 0 };
    std::thread m_thread;
};

// TLS peers from one address that do what `behaviour` says once their handshake is done
// (certificates are not checked: they are attackers, not clients). On the thread that makes
// them; the counts may be read from any.
class TlsPeers : public QObject {
    Q_OBJECT

public:
    // Called once a peer's handshake is done, and on every later readyRead and bytesWritten.
    using Behaviour = std::function<void(QSslSocket* peer)>;

    // Opens `count` peers at once; with `reopen`, a peer the host closes is opened again
    // until `maximum` connections were opened in all.
    TlsPeers(quint16 port, int count, bool reopen, int maximum, Behaviour behaviour, QByteArray from = kAttackerAddress);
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
    QByteArray m_from;
    std::atomic<int> m_opened = 0;
    std::atomic<int> m_encrypted = 0;
    std::atomic<int> m_closed = 0;
    bool m_stopped = false;
};

// TlsPeers of several addresses, `count` from each, on a thread of their own, so that their
// handshakes never hold up the client the test measures. `behaviour` runs on that thread.
class TlsFlood {
public:
    TlsFlood(quint16 port, const QList<QByteArray>& addresses, int count, int maximumPerAddress, TlsPeers::Behaviour behaviour);
    // Closes every peer on its thread, then ends the thread.
    ~TlsFlood();
    TlsFlood(const TlsFlood&) = delete;
    TlsFlood& operator=(const TlsFlood&) = delete;

    int opened() const;
    int encrypted() const;

private:
    QThread m_thread;
    // Lives on the thread: what it is asked to do runs there.
    QObject* m_worker = new QObject;
    QList<TlsPeers*> m_peers;
};

} // namespace kelvra::test

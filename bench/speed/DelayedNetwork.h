#pragma once
// Two network namespaces of the benchmark's own, joined by a TunDelayRelay: listeners on the
// server side answer handshakes with round trips chosen per listener, reached from the
// client side over its tun device. enter() leaves the calling thread (and the threads and
// processes it starts afterwards) in the client namespace, so nothing it measures can reach
// beyond the machine; leave() takes the thread back to the namespace the process started
// in (the threads it started stay), and enterAgain() back to the client's.

#include "bench/speed/TunDelayRelay.h"

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace kelvra::bench {

class DelayedNetwork {
public:
    // The client side's device and the server side's address.
    static inline const QString clientInterface = QStringLiteral("kbc");
    static inline const QString serverAddress = QStringLiteral("10.77.1.1");

    // Enters the client namespace; none, with the reason in `why`, where namespaces or tun
    // devices cannot be made (not root, no /dev/net/tun).
    static std::unique_ptr<DelayedNetwork> enter(QString& why);
    // The namespace the process started in, held open, for programs that must run there
    // (setns) whatever the calling thread entered since; -1 when it cannot be opened.
    static int hostNamespace();
    // The calling thread back to the process's own namespace, and into the client's again.
    static void leave();
    void enterAgain() const;
    ~DelayedNetwork();
    DelayedNetwork(const DelayedNetwork&) = delete;
    DelayedNetwork& operator=(const DelayedNetwork&) = delete;

    // A listener on the server address whose handshakes take `roundTrip`; returns its port,
    // 0 when it could not be made.
    quint16 listen(std::chrono::microseconds roundTrip);
    // A port on the server address that refuses every handshake (nothing listens there).
    quint16 refusingPort();
    // A port on the server address whose packets are lost on the way (a server that never
    // answers).
    quint16 silentPort();
    // Accepts and closes the handshakes every listener holds, so backlogs never fill.
    void drain();

private:
    DelayedNetwork(int serverNamespace, int clientNamespace, int clientTun, int serverTun);

    const int m_serverNamespace;
    const int m_clientNamespace;
    TunDelayRelay m_relay;
    std::vector<int> m_listeners;
};

} // namespace kelvra::bench

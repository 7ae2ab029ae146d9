#pragma once
// Carries IPv4 packets between two tun devices, holding each packet bound for a server port
// for that port's round trip. The server's answers go back at once, so a TCP handshake with
// the port takes its round trip plus the relay's own microseconds. One thread of its own;
// the devices stay open as long as the relay.

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace kelvra::bench {

class TunDelayRelay {
public:
    // Takes ownership of the two tun descriptors (IFF_TUN | IFF_NO_PI). A port without a
    // round trip is carried at once.
    TunDelayRelay(int clientTun, int serverTun);
    ~TunDelayRelay();
    TunDelayRelay(const TunDelayRelay&) = delete;
    TunDelayRelay& operator=(const TunDelayRelay&) = delete;

    // Any thread, any time; packets already held keep their time.
    void setRoundTrip(quint16 port, std::chrono::microseconds roundTrip);
    // Packets bound for `port` are lost from now on.
    void dropPackets(quint16 port);

private:
    void run();
    std::chrono::microseconds roundTripOf(const char* packet, ssize_t size) const;

    const int m_clientTun;
    const int m_serverTun;
    const int m_wake;
    std::atomic<bool> m_stopping { false };
    // Microseconds by server port; kDropped loses the port's packets.
    std::unique_ptr<std::atomic<qint64>[]> m_roundTrips;
    std::thread m_thread;
};

} // namespace kelvra::bench

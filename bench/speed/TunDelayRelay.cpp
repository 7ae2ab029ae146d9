/*
 * Moves raw packets both ways between two tun descriptors on one thread, delaying or losing those
 * whose destination port has been given a round trip or a drop mark. Packets from the client side
 * are looked up in a table of atomics, then written at once, queued by due time, or discarded;
 * packets from the server side pass straight through. The setters share only that table with the
 * loop, and destruction joins the thread before closing the descriptors.
 */
#include "bench/speed/TunDelayRelay.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <queue>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace kelvra::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPortCount = 65536;
constexpr int kProtocolTCP = 6;
constexpr int kProtocolUDP = 17;
constexpr qint64 kDropped = -1;

struct HeldPacket {
    Clock::time_point due;
    quint64 sequence = 0; // keeps packets of equal time in their order
    std::vector<char> bytes;

    // With std::greater the queue's top is the earliest packet; on equal due times the lower
    // sequence wins, so packets 5 and 6 leave as 5, then 6.
    bool operator>(const HeldPacket& other) const { return due != other.due ? due > other.due : sequence > other.sequence; }
};

void writePacket(int fd, const char* bytes, size_t size)
{
    // A tun device takes a whole packet per write or drops it, as a link would.
    while (::write(fd, bytes, size) < 0 && errno == EINTR) {
    }
}

} // namespace

TunDelayRelay::TunDelayRelay(int clientTun, int serverTun)
    : m_clientTun(clientTun)
    , m_serverTun(serverTun)
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_roundTrips(new std::atomic<qint64>[kPortCount])
{
    for (int port = 0; port < kPortCount; ++port) {
        m_roundTrips[port].store(0, std::memory_order_relaxed);
    }
    // Started last, once every table entry is zero, because run() reads the table for its first
    // packet.
    m_thread = std::thread([this] { run(); });
}

TunDelayRelay::~TunDelayRelay()
{
    // The flag is set before the eventfd is written, so a loop woken by it finds the flag at its
    // next test.
    m_stopping = true;
    const quint64 one = 1;
    ::write(m_wake, &one, sizeof(one));
    m_thread.join();
    ::close(m_wake);
    ::close(m_clientTun);
    ::close(m_serverTun);
}

void TunDelayRelay::setRoundTrip(quint16 port, std::chrono::microseconds roundTrip)
{
    m_roundTrips[port].store(roundTrip.count(), std::memory_order_release);
}

void TunDelayRelay::dropPackets(quint16 port) { m_roundTrips[port].store(kDropped, std::memory_order_release); }

std::chrono::microseconds TunDelayRelay::roundTripOf(const char* packet, ssize_t size) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(packet);
    if (size < 20 || (bytes[0] >> 4) != 4) {
        return {};
    }
    // The low four bits count 32-bit words: a first byte of 0x45 gives a 20-byte header, so the
    // port is at offsets 22 and 23, where 0x01 0xBB reads as 443.
    const int headerSize = (bytes[0] & 0x0f) * 4;
    const int protocol = bytes[9];
    if ((protocol != kProtocolTCP && protocol != kProtocolUDP) || size < headerSize + 4) {
        return {};
    }
    const quint16 port = quint16((bytes[headerSize + 2] << 8) | bytes[headerSize + 3]);
    return std::chrono::microseconds(m_roundTrips[port].load(std::memory_order_acquire));
}

void TunDelayRelay::run()
{
    std::priority_queue<HeldPacket, std::vector<HeldPacket>, std::greater<>> held;
    quint64 sequence = 0;
    char buffer[65536];
    while (!m_stopping) {
        timespec wait { 0, 100'000'000 };
        if (!held.empty()) {
            // Clamped at zero because ppoll rejects a negative time; 1.5 s left becomes 1 s and
            // 500,000,000 ns.
            const auto left = std::max(Clock::duration::zero(), held.top().due - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait = { time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000) };
        }
        pollfd fds[] { { m_clientTun, POLLIN, 0 }, { m_serverTun, POLLIN, 0 }, { m_wake, POLLIN, 0 } };
        if (::ppoll(fds, 3, &wait, nullptr) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t size = ::read(m_clientTun, buffer, sizeof(buffer));
            if (size > 0) {
                const std::chrono::microseconds roundTrip = roundTripOf(buffer, size);
                if (roundTrip.count() == 0) {
                    writePacket(m_serverTun, buffer, size_t(size));
                } else if (roundTrip.count() != kDropped) {
                    held.push({ Clock::now() + roundTrip, ++sequence, std::vector<char>(buffer, buffer + size) });
                }
            }
        }
        if (fds[1].revents & POLLIN) {
            const ssize_t size = ::read(m_serverTun, buffer, sizeof(buffer));
            if (size > 0) {
                writePacket(m_clientTun, buffer, size_t(size));
            }
        }
        while (!held.empty() && held.top().due <= Clock::now()) {
            writePacket(m_serverTun, held.top().bytes.data(), held.top().bytes.size());
            held.pop();
        }
    }
}

} // namespace kelvra::bench

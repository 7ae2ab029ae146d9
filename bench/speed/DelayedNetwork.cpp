/*
 * Builds a two-ended network inside one process: a server and a client network namespace, each
 * with a tun device, whose descriptors go to a relay that is told the round trip for each port.
 * enter() must come first and leaves the calling thread in the client namespace; leave() and
 * enterAgain() move a thread out and back. listen() makes its sockets in the server namespace, and
 * the refusing and silent ports are derived from such a listener. The namespaces and listeners
 * stay open until the object is destroyed.
 */
#include "bench/speed/DelayedNetwork.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvra::bench {
namespace {

// Reads errno, so it has to run before any other call that may change it.
QString failure(const char* what) { return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno))); }

sockaddr_in addressOf(const QString& address, quint16 port)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &result.sin_addr);
    return result;
}

// The calling thread's network namespace, held open so it outlives the thread's stay in it.
int currentNamespace() { return ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC); }

// A tun device `name` in the calling thread's namespace holding `address`/16, up; its
// descriptor, or -1 with the reason in `why`.
int makeTun(const QString& name, const QString& address, QString& why)
{
    const int tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tun < 0) {
        why = failure("cannot open /dev/net/tun");
        return -1;
    }
    ifreq request {};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    // The request was zeroed, so copying at most IFNAMSIZ - 1 bytes keeps the name terminated.
    std::strncpy(request.ifr_name, name.toLatin1().constData(), IFNAMSIZ - 1);
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    bool made = ::ioctl(tun, TUNSETIFF, &request) == 0;
    const sockaddr_in host = addressOf(address, 0);
    const sockaddr_in mask = addressOf(QStringLiteral("255.255.0.0"), 0);
    std::memcpy(&request.ifr_addr, &host, sizeof(host));
    made = made && ::ioctl(control, SIOCSIFADDR, &request) == 0;
    std::memcpy(&request.ifr_netmask, &mask, sizeof(mask));
    made = made && ::ioctl(control, SIOCSIFNETMASK, &request) == 0;
    // Address, netmask and flags share one union in ifreq, so the flags set above are overwritten
    // by now. They are read back from the device before IFF_UP is added.
    made = made && ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    made = made && ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    if (!made) {
        why = failure("cannot set up a tun device");
        ::close(tun);
    }
    ::close(control);
    return made ? tun : -1;
}

} // namespace

int DelayedNetwork::hostNamespace()
{
    // Opened once for the whole process, so the first call decides which namespace counts as the
    // host's.
    static const int host = currentNamespace();
    return host;
}

void DelayedNetwork::leave()
{
    if (hostNamespace() >= 0) {
        ::setns(hostNamespace(), CLONE_NEWNET);
    }
}

void DelayedNetwork::enterAgain() const { ::setns(m_clientNamespace, CLONE_NEWNET); }

std::unique_ptr<DelayedNetwork> DelayedNetwork::enter(QString& why)
{
    // Has to run before the first unshare; later it would record one of the new namespaces as the
    // host's.
    hostNamespace();
    if (::unshare(CLONE_NEWNET) != 0) {
        why = failure("cannot create a network namespace");
        return nullptr;
    }
    const int serverNamespace = currentNamespace();
    const int serverTun = makeTun(QStringLiteral("kbs"), serverAddress, why);
    if (serverTun < 0) {
        return nullptr;
    }
    // The second unshare moves the thread on to the client's namespace; the server's lives on
    // through its open descriptor.
    if (::unshare(CLONE_NEWNET) != 0) {
        why = failure("cannot create a network namespace");
        return nullptr;
    }
    const int clientTun = makeTun(clientInterface, QStringLiteral("10.77.0.1"), why);
    if (clientTun < 0) {
        return nullptr;
    }
    return std::unique_ptr<DelayedNetwork>(new DelayedNetwork(serverNamespace, currentNamespace(), clientTun, serverTun));
}

DelayedNetwork::DelayedNetwork(int serverNamespace, int clientNamespace, int clientTun, int serverTun)
    : m_serverNamespace(serverNamespace), m_clientNamespace(clientNamespace), m_relay(clientTun, serverTun)
{
}

DelayedNetwork::~DelayedNetwork()
{
    for (const int listener : m_listeners) {
        ::close(listener);
    }
    ::close(m_serverNamespace);
    ::close(m_clientNamespace);
}

// Returns the port the kernel chose, or 0 on failure. Only making the socket needs the server's
// namespace, so the thread returns to the client's before bind.
quint16 DelayedNetwork::listen(std::chrono::microseconds roundTrip)
{
    // A socket belongs to the namespace its thread was in when it was made.
    if (::setns(m_serverNamespace, CLONE_NEWNET) != 0) {
        return 0;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::setns(m_clientNamespace, CLONE_NEWNET);
    const sockaddr_in bound = addressOf(serverAddress, 0);
    sockaddr_in named {};
    socklen_t size = sizeof(named);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) != 0 || ::listen(fd, 256) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&named), &size) != 0) {
        ::close(fd);
        return 0;
    }
    m_listeners.push_back(fd);
    const quint16 port = ntohs(named.sin_port);
    m_relay.setRoundTrip(port, roundTrip);
    return port;
}

quint16 DelayedNetwork::refusingPort()
{
    // A listener made and closed again leaves a port that was free and now has no socket.
    const quint16 port = listen(std::chrono::microseconds(0));
    if (port) {
        ::close(m_listeners.back());
        // Forgotten as well as closed, since drain() and the destructor would otherwise use a
        // descriptor number that may by then belong to something else.
        m_listeners.pop_back();
    }
    return port;
}

quint16 DelayedNetwork::silentPort()
{
    const quint16 port = refusingPort();
    if (port) {
        m_relay.dropPackets(port);
    }
    return port;
}

void DelayedNetwork::drain()
{
    for (const int listener : m_listeners) {
        // The listeners are non-blocking, so accept4 returns -1 once the queue is empty and the
        // loop ends instead of waiting.
        for (int accepted; (accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ::close(accepted);
        }
    }
}

} // namespace kelvra::bench

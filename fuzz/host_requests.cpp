// The requests kelvra-system takes from its peers, handled by the real provider
// (ExtensionProvider) behind its own socket in this process: any sequence of requests, with
// any params for any method, gets one answer per request on a connection that stays open,
// and the host then still answers the next peer. The params' codecs (SSH options, input,
// resize, the latency probe) read back what they write.
//
// Input: one request a line, "<method> <params>": <method> is a method of the protocol, or
// anything else, whose first byte then picks one; <params> is a JSON object, anything else
// is sent as {}.
//
// The process first enters a network namespace of its own with only a loopback device, so
// the requests that reach out (latency probes, network-quality and STUN tests, URL tests,
// Tailscale) fail at once and never leave the machine. Where no namespace can be had those
// methods are left out. The memory report, which only writes a file, is left out too.

#include "Library/storage/SqliteDatabase.h"
#include "Library/tunnel/KelvraPlatformInstances.h"
#include "Library/tunnel/TailscaleSSHCodec.h"
#include "Library/tunnel/TunnelCodec.h"
#include "Library/tunnel/TunnelError.h"
#include "Library/tunnel/TunnelProtocol.h"
#include "Library/tunnel/host/ExtensionProvider.h"
#include "fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QSet>

#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kelvra;

namespace {

constexpr qint64 kAnswerLimitMs = 8000;

// Writes `text` to a file of /proc/self (the namespace's user and group maps).
bool writeProcFile(const char* name, const QByteArray& text)
{
    const int fd = ::open(name, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    if (fd >= 0) {
        ::close(fd);
    }
    return written;
}

// A network namespace with its loopback device up and nothing else. Without root, a user
// namespace that maps this user to itself comes with it (files keep their owner).
bool enterOwnNetwork()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNET) != 0) {
            return false;
        }
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0 || !writeProcFile("/proc/self/setgroups", "deny")
        || !writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")) {
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq device {};
    std::strncpy(device.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &device) == 0;
    device.ifr_flags = short(device.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &device) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return up;
}

// Before main, while the process has one thread: every thread made later is inside.
const bool kIsolated = enterOwnNetwork();

QStringList methods()
{
    QStringList all { "tunnel.status", "tunnel.watch", "tunnel.start", "tunnel.stop", "tunnel.reload", "tunnel.onDemand", "appFilter.status",
        "command.subscribe", "command.selectOutbound", "command.setGroupExpand", "command.closeConnections", "command.closeConnection",
        "command.setClashMode", "command.setSystemProxyEnabled", "command.clearLogs", "command.setDefaultLogLevel",
        "command.getSystemProxyStatus", "command.getDeprecatedNotes", "command.getStartedAt", "command.noSuchCommand",
        TailscaleSSHCodec::inputMethod, TailscaleSSHCodec::resizeMethod, TailscaleSSHCodec::closeMethod, "remote.authenticate",
        "no.such.method" };
    if (kIsolated) {
        all += QStringList { "probe.latency", "command.startNetworkQualityTest", "command.startSTUNTest", "command.urlTest", "tailscale.subscribe",
            "tailscale.setExitNode", "tailscale.logout", "tailscale.ping", TailscaleSSHCodec::startMethod };
    }
    return all;
}

struct Request {
    QString method;
    QJsonObject params;
};

QList<Request> requestsOf(const QByteArray& input)
{
    static const QStringList known = methods();
    QList<Request> requests;
    for (const QByteArray& line : input.split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        const qsizetype space = line.indexOf(' ');
        const QString name = QString::fromUtf8(line.left(space < 0 ? line.size() : space));
        const QString method = known.contains(name) ? name : known[quint8(line[0]) % known.size()];
        requests.append({ method, QJsonDocument::fromJson(space < 0 ? QByteArray() : line.mid(space + 1)).object() });
    }
    return requests;
}

// The codecs of the params read back what they write.
void checkCodecs(const QJsonObject& params, const QString& detail)
{
    const ZovavuTailscaleSSHOptions options = TailscaleSSHCodec::decodeOptions(params);
    KELVRA_FUZZ_REQUIRE(TailscaleSSHCodec::decodeOptions(TailscaleSSHCodec::encode(options)) == options, detail);
    const TailscaleSSHCodec::Resize resize = TailscaleSSHCodec::decodeResize(params);
    KELVRA_FUZZ_REQUIRE(TailscaleSSHCodec::decodeResize(TailscaleSSHCodec::encode(resize)) == resize, detail);
    const QByteArray bytes = TailscaleSSHCodec::decodeBytes(params);
    KELVRA_FUZZ_REQUIRE(TailscaleSSHCodec::decodeBytes(TailscaleSSHCodec::bytesData(bytes)) == bytes, detail);
    const KelvraLatencyProbeRequest probe = TunnelCodec::decodeProbeRequest(params);
    KELVRA_FUZZ_REQUIRE(TunnelCodec::decodeProbeRequest(TunnelCodec::encode(probe)) == probe, detail);
}

void runEventsUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < kAnswerLimitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

// A connection to the host; the ids of the replies that came on it, each once.
class Peer {
public:
    Peer()
    {
        m_socket.connectToServer(TunnelProtocol::socketPath());
        runEventsUntil([&] { return m_socket.state() != QLocalSocket::ConnectingState; });
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] { read(); });
    }
    bool isConnected() const { return m_socket.state() == QLocalSocket::ConnectedState; }
    void send(qint64 id, const Request& request) { m_socket.write(TunnelProtocol::encodeFrame(TunnelProtocol::request(id, request.method, request.params))); }
    const QList<qint64>& replies() const { return m_replies; }

private:
    void read()
    {
        m_reader.append(m_socket.readAll());
        try {
            while (const std::optional<QJsonObject> message = m_reader.next()) {
                if (!message->contains(QLatin1String("event")) && message->contains(QLatin1String("id"))) {
                    m_replies.append(message->value(QLatin1String("id")).toInteger());
                }
            }
        } catch (const TunnelError& error) {
            fuzz::fail("the host sends whole frames", error.description());
        }
    }

    QLocalSocket m_socket;
    TunnelProtocol::FrameReader m_reader;
    QList<qint64> m_replies;
};

ExtensionProvider& host()
{
    static ExtensionProvider* provider = [] {
        if (!kIsolated) {
            std::fprintf(stderr, "host_requests: no network namespace of its own; the requests that reach out are left out\n");
        }
        // No tailscaled: its requests end at once.
        qputenv("KELVRA_TAILSCALED_SOCKET", (fuzz::home() + QStringLiteral("/no-tailscaled.sock")).toUtf8());
        // What kelvra-system builds at its start, kept (as the host) for the whole run.
        new SharedInstance<SqliteDatabase>::Installed<>;
        new KelvraPlatformInstances;
        auto* created = new ExtensionProvider;
        if (const std::optional<int> status = created->start()) {
            fuzz::fail("the host starts", QString::number(*status));
        }
        return created;
    }();
    return *provider;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    host();
    const QByteArray input = fuzz::bytes(data, size).toByteArray();
    const QString detail = fuzz::shown(input);
    const QList<Request> requests = requestsOf(input);
    for (const Request& request : requests) {
        checkCodecs(request.params, detail);
    }
    {
        Peer peer;
        KELVRA_FUZZ_REQUIRE(peer.isConnected(), detail);
        for (qsizetype i = 0; i < requests.size(); ++i) {
            peer.send(i + 1, requests[i]);
        }
        runEventsUntil([&] { return peer.replies().size() >= requests.size() || !peer.isConnected(); });
        KELVRA_FUZZ_REQUIRE(peer.isConnected(), QStringLiteral("the host dropped a peer that kept the protocol\n") + detail);
        const QSet<qint64> answered(peer.replies().begin(), peer.replies().end());
        KELVRA_FUZZ_REQUIRE(answered.size() == requests.size() && peer.replies().size() == requests.size(),
            QStringLiteral("%1 answers to %2 requests\n").arg(peer.replies().size()).arg(requests.size()) + detail);
    }
    // The connection's end ends what it started; the next peer is answered as ever.
    Peer next;
    next.send(1, { QStringLiteral("tunnel.status"), {} });
    runEventsUntil([&] { return !next.replies().isEmpty(); });
    KELVRA_FUZZ_REQUIRE(next.replies() == QList<qint64> { 1 }, QStringLiteral("the host no longer answers\n") + detail);
    return 0;
}

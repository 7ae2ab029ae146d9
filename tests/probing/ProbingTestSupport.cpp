#include "tests/probing/ProbingTestSupport.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "Library/network/PhysicalInterfaces.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelvra::test {
namespace {

sockaddr_in addressOf(const QString& address, quint16 port)
{
    sockaddr_in result {};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &result.sin_addr);
    return result;
}

// Asks the kernel which port it assigned after a bind to port 0, and converts it from network byte
// order.
quint16 boundPort(int fd)
{
    sockaddr_in bound {};
    socklen_t size = sizeof(bound);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    return ntohs(bound.sin_port);
}


} // namespace

// Returns an empty string on success, otherwise the command with its error output. A missing
// program, a run of over 10 seconds, a crash and a non-zero exit code all count as failure.
QString runIp(const QStringList& arguments)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        return QStringLiteral("ip %1 failed: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(ip.readAllStandardError()).trimmed());
    }
    return {};
}

// Checks for root and the ip command come first, because after unshare there is no way back here:
// a later failure returns its text with the thread already in the new namespace.
QString enterTestNetwork()
{
    if (::geteuid() != 0) {
        return QStringLiteral("network namespaces need root; not running as root");
    }
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
        return QStringLiteral("the ip command (iproute2) is not installed");
    }
    // Moves only the calling thread, and threads or processes it starts later inherit the
    // namespace. That is how the ip commands below act on the new network instead of the host's.
    if (::unshare(CLONE_NEWNET) != 0) {
        return QStringLiteral("cannot create a network namespace: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // The order matters. A new namespace starts with loopback down, kpa must exist before it gets
    // an address, and the default route is refused while its device is down.
    const QList<QStringList> commands {
        { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up") },
        { QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("kpa"), QStringLiteral("type"), QStringLiteral("veth"),
            QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("kpb") },
        { QStringLiteral("addr"), QStringLiteral("add"), testNetworkAddress + QStringLiteral("/24"), QStringLiteral("dev"), QStringLiteral("kpa") },
        { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("kpa"), QStringLiteral("up") },
        { QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("kpb"), QStringLiteral("up") },
        { QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("dev"), QStringLiteral("kpa") },
    };
    for (const QStringList& command : commands) {
        if (QString failure = runIp(command); !failure.isEmpty()) {
            return failure;
        }
    }
    // A veth end reports carrier only once both ends are up; wait for it briefly.
    for (int i = 0; i < 100; ++i) {
        // Up to 100 passes with 20 ms between them, so about two seconds of waiting before giving
        // up.
        for (const NetworkInterfaceState& state : PhysicalInterfaces::list()) {
            if (state.name == testNetworkInterface && state.up && state.carrier) {
                return {};
            }
        }
        ::usleep(20000);
    }
    return QStringLiteral("the test interface never came up");
}

// Acts on the namespace of the calling thread, so call it after enterTestNetwork; otherwise the
// device is added to the host's network. It stops at the first command that fails and leaves what
// the earlier ones made.
QString addTestTunnel(const QString& name, const QString& address)
{
    const QList<QStringList> commands {
        { QStringLiteral("tuntap"), QStringLiteral("add"), QStringLiteral("dev"), name, QStringLiteral("mode"), QStringLiteral("tun") },
        { QStringLiteral("addr"), QStringLiteral("add"), address + QStringLiteral("/24"), QStringLiteral("dev"), name },
        { QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up") },
    };
    for (const QStringList& command : commands) {
        if (QString failure = runIp(command); !failure.isEmpty()) {
            return failure;
        }
    }
    return {};
}

void useTestNetworkInterface()
{
    // Reports the test interface as wired Ethernet and the rest as other, so that the choice
    // doesn't depend on how the system classifies a virtual link. The list is read inside the
    // lookup, so it reflects the interfaces at the time of the call.
    KelvraEncryptedProfileProbe::setInterfaceLookup([] {
        return PhysicalInterfaces::choose(PhysicalInterfaces::list([](const QString& name) {
            return name == testNetworkInterface ? PhysicalInterfaceType::wiredEthernet : PhysicalInterfaceType::other;
        }));
    });
}

// Binds to port 0 so that the kernel picks a free port, and records it only once listen has
// succeeded. Nothing is accepted here; the kernel completes handshakes from the backlog by itself,
// so a client can connect but gets no answer.
Listener::Listener(const QString& address)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in bound = addressOf(address, 0);
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) == 0 && ::listen(m_fd, 64) == 0) {
        m_port = boundPort(m_fd);
    }
}

Listener::~Listener()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// Finds a port that refuses connections: the kernel assigns a free one, which is never listened on
// and is released again. The result is 0 if the socket or the bind fails, and it holds only until
// something else binds that port.
quint16 closedPort(const QString& address)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in bound = addressOf(address, 0);
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof(bound)) == 0) {
        port = boundPort(fd);
    }
    ::close(fd);
    return port;
}

QString vlessLink(const QString& host, quint16 port, const QString& fragment)
{
    // The fragment is filled in last on purpose. Each arg call replaces the lowest-numbered
    // marker, so a percent-encoded fragment such as %20 inserted earlier could be mistaken for
    // one.
    return QStringLiteral("vless://3f2a9c1e-7b4d-4e8a-9c21-5d6e7f8a9b0c@%1:%2?security=reality&sni=www.example.com"
                          "&pbk=Zx8pQ2vR7mN4kL1jH6gF3dS9aW0eT5yU8iO2pA4sD6f&sid=ab12&type=tcp&flow=xtls-rprx-vision#%3")
        .arg(host)
        .arg(port)
        .arg(fragment);
}

KelvraServerProfile serverProfile(const QString& id, const QString& link, const QString& name)
{
    KelvraServerProfile profile;
    profile.id = id;
    profile.countryName = name;
    profile.vlessUri = link;
    return profile;
}

// Writes a shell script that a test can start in place of the real child. The counter gives each
// script its own name, so several can share one directory, which must outlive their use. Returns
// an empty string if the file can't be opened.
QString writeFakeChild(const QTemporaryDir& directory, const QByteArray& body)
{
    static int counter = 0;
    const QString path = directory.filePath(QStringLiteral("fake-child-%1").arg(++counter));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write("#!/bin/sh\n" + body + "\n");
    // Closed before anyone runs it, since Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Lines that don't decode are skipped without notice, so tests detect damage by comparing counts.
// Splitting yields at least one piece even for empty output, so there is always a last one to
// remove.
QList<KelvraEncryptedProfileProbe::Frame> framesOf(const QByteArray& output)
{
    QList<KelvraEncryptedProfileProbe::Frame> frames;
    QList<QByteArray> lines = output.split('\n');
    lines.removeLast(); // what follows the last line feed is no frame
    for (const QByteArray& line : lines) {
        if (auto frame = KelvraEncryptedProfileProbe::decodeFrame(line)) {
            frames.append(*frame);
        }
    }
    return frames;
}

QString appExecutable() { return kelvra::test::buildTreePath(QStringLiteral("app/kelvra")); }

QList<ProbeLineFields> latencyProbeLines()
{
    const QString marker = QStringLiteral(" [latency-probe] ");
    QList<ProbeLineFields> result;
    for (const QString& line : KelvraDiagnosticsLogger::lines()) {
        // The probe's messages share the category; its lines begin with their first field.
        const qsizetype start = line.indexOf(marker);
        if (start < 0 || !line.mid(start + marker.size()).startsWith(QLatin1String("region_id="))) {
            continue;
        }
        ProbeLineFields fields;
        for (const QString& field : line.mid(start + marker.size()).split(QLatin1Char(' '))) {
            // Splits at the first equals sign only, so a=b=c becomes the name a with the value
            // b=c.
            const qsizetype equals = field.indexOf(QLatin1Char('='));
            fields.append({ field.left(equals), field.mid(equals + 1) });
        }
        result.append(fields);
    }
    return result;
}

// The first field of that name wins. The marker text for an absent field keeps it distinct from a
// field that is present but empty.
QString fieldValue(const ProbeLineFields& fields, const char* key)
{
    for (const auto& [name, text] : fields) {
        if (name == QLatin1String(key)) {
            return text;
        }
    }
    return QStringLiteral("<missing>");
}

} // namespace kelvra::test

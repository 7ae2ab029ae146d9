#pragma once
// Shared pieces of the probing tests: VLESS links to test servers, listening and closed
// ports, a network namespace of the test's own, fake probe children and frame reading.

#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

namespace kelvra::test {

// The address the test network gives its interface "kpa" (a documentation address that
// exists only inside the test's own namespace).
inline const QString testNetworkAddress = QStringLiteral("192.0.2.1");
inline const QString testNetworkInterface = QStringLiteral("kpa");

// Moves this test process into a new network namespace holding a veth pair "kpa"/"kpb"
// (kpa has the test address and the default route). Returns why that is impossible
// (for GTEST_SKIP), or an empty text once inside. Call it first in a test: only threads
// started afterwards share the namespace.
QString enterTestNetwork();

// Runs the ip command (iproute2) with these arguments; returns why it failed, or an empty text.
QString runIp(const QStringList& arguments);

// Inside the test network: adds a tun device `name` holding `address`/24 and sets it up (no
// program reads it, so it has no carrier). Returns why that failed, or an empty text.
QString addTestTunnel(const QString& name, const QString& address);

// Makes the interface lookup of the probe parent declare "kpa" wired (sysfs shows the
// outer namespace, so it cannot tell).
void useTestNetworkInterface();

// A listening TCP socket on `address` (handshakes complete in the kernel), closed on
// destruction.
class Listener {
public:
    explicit Listener(const QString& address = QStringLiteral("127.0.0.1"));
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// A port on `address` that nothing listens on.
quint16 closedPort(const QString& address = QStringLiteral("127.0.0.1"));

QString vlessLink(const QString& host, quint16 port, const QString& fragment = QStringLiteral("Test"));
KelvraServerProfile serverProfile(const QString& id, const QString& link, const QString& name = QStringLiteral("Germany"));

// An executable shell script with this body (after "#!/bin/sh"), kept in `directory`.
QString writeFakeChild(const QTemporaryDir& directory, const QByteArray& body);

// The frames of a byte stream, one per complete line.
QList<KelvraEncryptedProfileProbe::Frame> framesOf(const QByteArray& output);

// The built kelvra program.
QString appExecutable();

// The key=value fields of one latency-probe line of the journal, in line order.
using ProbeLineFields = QList<QPair<QString, QString>>;
// Every latency-probe line (24 fields) the journal holds, oldest first.
QList<ProbeLineFields> latencyProbeLines();
// The value of `key`, or "<missing>".
QString fieldValue(const ProbeLineFields& fields, const char* key);

} // namespace kelvra::test

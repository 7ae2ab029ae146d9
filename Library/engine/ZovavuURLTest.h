#pragma once
// The engine's URL test: the time a TCP handshake with an outbound's server takes. This
// engine carries no traffic through its outbounds, so it measures the one thing it can
// measure truthfully: how long the server's address takes to accept a TCP connection,
// from the interface the outbound is bound to ("bind_interface", with SO_BINDTODEVICE).
//
// The probe runs on the event loop of the thread that calls ZovavuTCPHandshake and calls
// `done` exactly once on that thread, at the latest when the time-out passes.

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvra {

class ZovavuPlatformInterface;

struct ZovavuHandshakeRequest {
    QString host; // an IP address or a name to resolve
    quint16 port = 0;
    QString interfaceName; // empty: the system's routing decides
    std::chrono::milliseconds timeout { 5000 };
    ZovavuPlatformInterface* platform = nullptr; // asked to prepare unbound sockets
};

struct ZovavuHandshakeResult {
    std::optional<qint64> delayMs; // present on success; at least 1
    QString reason;                // "tcp_handshake", "tcp_connect_failed", "resolve_failed", "bind_failed", "timeout"
    QString error;                 // a sentence for a failure
    int socketError = 0;           // the errno of a failed connect ("tcp_connect_failed"), else 0
    qint64 startNs = 0;            // monotonic clock (ZovavuUptimeNanoseconds)
    qint64 connectionStartNs = 0;  // 0 when no connection was attempted
    qint64 endNs = 0;
    QList<QPair<QString, qint64>> stateEvents; // "setup", "preparing", "ready", "failed", "timeout"
    QStringList resolvedAddresses;
    QString localEndpoint;  // "address:port" once connected
    QString remoteEndpoint; // "address:port" of the attempted address
};

qint64 ZovavuUptimeNanoseconds();

// The address of an endpoint text as the handshake writes it: "203.0.113.5:443" or
// "[2001:db8::1]:443" give "203.0.113.5" and "2001:db8::1".
QString ZovavuEndpointHost(const QString& endpoint);

void ZovavuTCPHandshake(const ZovavuHandshakeRequest& request, std::function<void(const ZovavuHandshakeResult&)> done);

} // namespace kelvra

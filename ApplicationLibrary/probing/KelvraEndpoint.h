#pragma once
// The host and port a TCP-handshake latency probe connects to, with the link's TLS server
// name carried along for callers.

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraEndpoint {
    QString host;
    qint64 port = 0; // only 1 to 65535 is usable; the measurement checks it
    std::optional<QString> serverName;

    bool operator==(const KelvraEndpoint&) const = default;
};

} // namespace kelvra

#pragma once
// The TCP-handshake latency probe of one region: its endpoint and the hosts it refuses.
// Stateless; callable from any thread.

#include "ApplicationLibrary/probing/KelvraEndpoint.h"

#include <QString>

#include <optional>

namespace kelvra::KelvraLatencyService {

// The endpoint of a VLESS link (trimmed; the scheme in any letter case), or none when the
// text is no link the parser accepts or its host is refused.
std::optional<KelvraEndpoint> endpoint(const QString& vlessURI);

// True for hosts a handshake with says nothing about a server: empty, "localhost",
// "0.0.0.0", and IPv4 addresses in 0/8, 10/8, 127/8, 172.16/12 and 192.168/16. Names and
// IPv6 literals are never refused here.
bool isRejectedProbeHost(const QString& host);

} // namespace kelvra::KelvraLatencyService

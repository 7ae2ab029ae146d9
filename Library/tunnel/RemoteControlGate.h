#pragma once
// The door a remote peer's connection passes before it reaches the engine: its first request
// must be "remote.authenticate" {"secret"} with the listener's secret (compared in constant
// time). Any other first request is refused and the connection closed; a wrong secret is
// refused after a second, then closed; a peer silent past the time limit is closed. Main thread.

#include <QByteArray>

#include <chrono>
#include <functional>

namespace kelvra {

class TunnelSocket;

namespace RemoteControlGate {

// How long a new peer has for its TLS handshake, and then again for its first request.
inline constexpr std::chrono::seconds authenticationLimit(10);

// Holds `socket` (deleted once it closes) until it authenticates, then hands it to
// `authenticated`, which takes it over. `secret` must not be empty: nothing matches one.
void admit(TunnelSocket* socket, const QByteArray& secret, std::function<void(TunnelSocket*)> authenticated);

// Equal contents, in a time that does not depend on where they differ.
bool sameSecret(const QByteArray& given, const QByteArray& expected);

} // namespace RemoteControlGate
} // namespace kelvra

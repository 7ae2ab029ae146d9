#pragma once
// tailscaled's local API on a Unix socket, as kelvra-system reads it (ZovavuTailscaleDaemon.h):
// the status, the IPN bus (a stream that stays open), the prefs that choose an exit node,
// log-out and ping. The answers are scripted on the returned server, which tests and the
// demo change as they need.

#include "standins/FixtureServer.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kelvra::test {

inline const QString statusPath = QStringLiteral("/localapi/v0/status");
inline const QString busPath = QStringLiteral("/localapi/v0/watch-ipn-bus");
inline const QString pingPath = QStringLiteral("/localapi/v0/ping");
inline const QString prefsPath = QStringLiteral("/localapi/v0/prefs");
inline const QString logoutPath = QStringLiteral("/localapi/v0/logout");

// The stand-in on `socketPath` (isListening() tells whether it could): the status answers
// `status`, the bus stays open after one line, prefs and log-out succeed.
std::unique_ptr<FixtureServer> startTailscaledStandIn(const QString& socketPath, const QByteArray& status);

} // namespace kelvra::test

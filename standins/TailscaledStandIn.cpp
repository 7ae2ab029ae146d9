/*
 * Scripts the answers for status, bus, prefs and log-out on a server bound to a Unix socket, then
 * hands ownership to the caller; the ping path gets no answer here.
 */
#include "standins/TailscaledStandIn.h"

namespace kelvra::test {

std::unique_ptr<FixtureServer> startTailscaledStandIn(const QString& socketPath, const QByteArray& status)
{
    auto server = std::make_unique<FixtureServer>(FixtureServer::UnixSocket { socketPath });
    server->on("GET", statusPath, FixtureResponse::json(200, status));
    FixtureResponse bus = FixtureResponse::json(200, "{\"Version\":\"1.76.6\"}\n");
    bus.stream = true;
    server->on("GET", busPath, bus);
    server->on("PATCH", prefsPath, FixtureResponse::json(200, "{}"));
    server->on("POST", logoutPath, FixtureResponse::text(200, ""));
    return server;
}

} // namespace kelvra::test

/*
 * Opens a socket to the host, makes one call on it and returns the answer.
 */
#include "Library/tunnel/ExtensionChannel.h"

#include "Library/tunnel/TunnelSocket.h"

namespace kelvra::ExtensionChannel {

QCoro::Task<QJsonObject> request(QString method, QJsonObject params, std::chrono::milliseconds timeout, CancellationToken token)
{
    // Connecting has its own limit of at most 2000 ms; the call below then gets the full timeout.
    auto socket = co_await TunnelSocket::connectToHost(std::min(timeout, std::chrono::milliseconds(2000)), token);
    co_return co_await socket->call(method, params, timeout, token);
}

} // namespace kelvra::ExtensionChannel

/*
 * Links a handler to the command server of this process. connect() subscribes to the current
 * server and remembers it weakly, so a client does not keep a server alive. One-shot commands work
 * without connecting and then go to whichever server is current.
 */
#include "Library/engine/ZovavuCommandClient.h"

#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ZovavuCommandServer.h"

namespace kelvra {

ZovavuCommandClient::ZovavuCommandClient(std::shared_ptr<ZovavuCommandClientHandler> handler, ZovavuCommandClientOptions options)
    : m_handler(handler ? std::move(handler) : std::make_shared<ZovavuCommandClientHandler>()), m_options(std::move(options))
{
}

ZovavuCommandClient::~ZovavuCommandClient() { disconnect(); }

std::shared_ptr<ZovavuCommandServer> ZovavuCommandClient::server() const
{
    // A subscribed client stays with its own server: once that one is gone this throws, even if a
    // newer server runs.
    auto server = m_subscription ? m_server.lock() : ZovavuCommandServer::current();
    if (!server) {
        throw ZovavuCommandError::serverNotRunning();
    }
    return server;
}

void ZovavuCommandClient::connect()
{
    // Dropping the old subscription first keeps a client to one at a time; if no server runs, the
    // client ends up disconnected.
    disconnect();
    auto server = ZovavuCommandServer::current();
    if (!server) {
        throw ZovavuCommandError::serverNotRunning();
    }
    m_subscription = server->subscribe(m_handler, m_options);
    m_server = server;
}

void ZovavuCommandClient::disconnect()
{
    if (m_subscription == 0) {
        return;
    }
    if (auto server = m_server.lock()) {
        server->unsubscribe(m_subscription);
    }
    m_subscription = 0;
    m_server.reset();
}

void ZovavuCommandClient::runCommand(const std::function<void(ZovavuCommandServerCore&)>& command)
{
    server()->runCommand(command);
}

std::shared_ptr<ZovavuCommandClient> ZovavuNewCommandClient(
    std::shared_ptr<ZovavuCommandClientHandler> handler, ZovavuCommandClientOptions options)
{
    return std::make_shared<ZovavuCommandClient>(std::move(handler), std::move(options));
}

} // namespace kelvra

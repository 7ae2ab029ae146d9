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
    auto server = m_subscription ? m_server.lock() : ZovavuCommandServer::current();
    if (!server) {
        throw ZovavuCommandError(ZovavuCommandError::notRunning, QStringLiteral("The engine's command server is not running."));
    }
    return server;
}

void ZovavuCommandClient::connect()
{
    disconnect();
    auto server = ZovavuCommandServer::current();
    if (!server) {
        throw ZovavuCommandError(ZovavuCommandError::notRunning, QStringLiteral("The engine's command server is not running."));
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

void ZovavuCommandClient::selectOutbound(const QString& groupTag, const QString& outboundTag) { server()->selectOutbound(groupTag, outboundTag); }
void ZovavuCommandClient::setGroupExpand(const QString& groupTag, bool expand) { server()->setGroupExpand(groupTag, expand); }
void ZovavuCommandClient::urlTest(const QString& groupTag) { server()->urlTest(groupTag); }
void ZovavuCommandClient::setClashMode(const QString& mode) { server()->setClashMode(mode); }
void ZovavuCommandClient::closeConnections() { server()->closeConnections(); }
void ZovavuCommandClient::closeConnection(const QString& connectionID) { server()->closeConnection(connectionID); }
ZovavuSystemProxyStatus ZovavuCommandClient::getSystemProxyStatus() { return server()->getSystemProxyStatus(); }
void ZovavuCommandClient::setSystemProxyEnabled(bool enabled) { server()->setSystemProxyEnabled(enabled); }
void ZovavuCommandClient::clearLogs() { server()->clearLogs(); }
void ZovavuCommandClient::setDefaultLogLevel(int level) { server()->setDefaultLogLevel(level); }
QList<ZovavuDeprecatedNote> ZovavuCommandClient::getDeprecatedNotes() { return server()->getDeprecatedNotes(); }

std::shared_ptr<ZovavuCommandClient> ZovavuNewCommandClient(
    std::shared_ptr<ZovavuCommandClientHandler> handler, ZovavuCommandClientOptions options)
{
    return std::make_shared<ZovavuCommandClient>(std::move(handler), std::move(options));
}

} // namespace kelvra

#pragma once
// A command client of the engine in this process: it subscribes its handler to the
// streams its options name, and hands the one-shot commands (ZovavuCommands) to its server.
//
// It talks to ZovavuCommandServer::current(); clients in another process use the tunnel
// host's socket instead (Library/tunnel).

#include "Library/engine/ZovavuCommand.h"
#include "Library/engine/ZovavuCommandClientHandler.h"

#include <memory>

namespace kelvra {

class ZovavuCommandServer;

class ZovavuCommandClient final : public ZovavuCommands {
public:
    ZovavuCommandClient(std::shared_ptr<ZovavuCommandClientHandler> handler, ZovavuCommandClientOptions options);
    ~ZovavuCommandClient();
    ZovavuCommandClient(const ZovavuCommandClient&) = delete;
    ZovavuCommandClient& operator=(const ZovavuCommandClient&) = delete;

    // Throws when no command server runs in this process.
    void connect();
    void disconnect();
    bool isConnected() const { return m_subscription != 0; }

private:
    // The server subscribed to, else the one running now.
    std::shared_ptr<ZovavuCommandServer> server() const;
    void runCommand(const std::function<void(ZovavuCommandServerCore&)>& command) override;

    std::shared_ptr<ZovavuCommandClientHandler> m_handler;
    ZovavuCommandClientOptions m_options;
    std::weak_ptr<ZovavuCommandServer> m_server;
    quint64 m_subscription = 0;
};

// A client with a handler (for streams); a client without one serves one-shot commands.
std::shared_ptr<ZovavuCommandClient> ZovavuNewCommandClient(
    std::shared_ptr<ZovavuCommandClientHandler> handler, ZovavuCommandClientOptions options);

} // namespace kelvra

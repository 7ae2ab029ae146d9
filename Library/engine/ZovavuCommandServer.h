#pragma once
// The engine's command server: it hosts the engine service on a thread of its own, runs the
// one-shot commands (ZovavuCommands) and serves the engine's command clients in this process
// (ZovavuCommandClient). Clients in another process reach it through the tunnel host's
// socket, never directly.
//
// Every member is thread-safe and returns when the engine has handled the call. Handlers
// are called on the engine's thread.

#include "Library/engine/ZovavuCommand.h"
#include "Library/engine/ZovavuCommandClientHandler.h"
#include "Library/engine/ZovavuOutboundGroup.h"
#include "Library/engine/ZovavuCommandServerHandler.h"
#include "Library/engine/ZovavuPlatformInterface.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QThread;

namespace kelvra {

// Options that override parts of a configuration; this engine has none to override yet.
struct ZovavuOverrideOptions {
    bool operator==(const ZovavuOverrideOptions&) const = default;
};

class ZovavuCommandServer final : public ZovavuCommands, public std::enable_shared_from_this<ZovavuCommandServer> {
public:
    ZovavuCommandServer(std::shared_ptr<ZovavuCommandServerHandler> handler, std::shared_ptr<ZovavuPlatformInterface> platform);
    ~ZovavuCommandServer();
    ZovavuCommandServer(const ZovavuCommandServer&) = delete;
    ZovavuCommandServer& operator=(const ZovavuCommandServer&) = delete;

    // Makes this the server that command clients of the process connect to.
    void start();
    // Checks the configuration with ZovavuCheckConfig and runs it, replacing a running
    // service. Throws the checker's ZovavuError unchanged when it refuses; a running
    // service then keeps running.
    void startOrReloadService(const QString& configuration, const ZovavuOverrideOptions& options = {});
    void closeService();
    // Closes the service, tells every client it was disconnected and stops the thread.
    void close();
    bool isServiceRunning() const;

    // The server started last in this process and not closed since; null when none.
    static std::shared_ptr<ZovavuCommandServer> current();

    // Used by ZovavuCommandClient.
    quint64 subscribe(std::shared_ptr<ZovavuCommandClientHandler> handler, const ZovavuCommandClientOptions& options);
    void unsubscribe(quint64 subscription);
    void runCommand(const std::function<void(ZovavuCommandServerCore&)>& command) override;

    // The running configuration's outbounds; empty while no service runs.
    QList<ZovavuOutboundGroupItem> outbounds() const;

private:
    template <typename F>
    auto onEngine(F work) const -> decltype(work());

    QThread* m_thread = nullptr;
    ZovavuCommandServerCore* m_core = nullptr;
};

std::shared_ptr<ZovavuCommandServer> ZovavuNewCommandServer(
    std::shared_ptr<ZovavuCommandServerHandler> handler, std::shared_ptr<ZovavuPlatformInterface> platform);

} // namespace kelvra

#pragma once
// A command client of the engine in this process: it subscribes its handler to the
// streams its options name, and sends one-shot commands that return when the engine has
// handled them (they throw ZovavuCommandError or the engine's own error).
//
// It talks to ZovavuCommandServer::current(); clients in another process use the tunnel
// host's socket instead (Library/tunnel).

#include "Library/engine/ZovavuCommand.h"
#include "Library/engine/ZovavuCommandClientHandler.h"
#include "Library/engine/ZovavuDeprecatedNote.h"
#include "Library/engine/ZovavuSystemProxyStatus.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kelvra {

class ZovavuCommandServer;

class ZovavuCommandClient {
public:
    ZovavuCommandClient(std::shared_ptr<ZovavuCommandClientHandler> handler, ZovavuCommandClientOptions options);
    ~ZovavuCommandClient();
    ZovavuCommandClient(const ZovavuCommandClient&) = delete;
    ZovavuCommandClient& operator=(const ZovavuCommandClient&) = delete;

    // Throws when no command server runs in this process.
    void connect();
    void disconnect();
    bool isConnected() const { return m_subscription != 0; }

    void selectOutbound(const QString& groupTag, const QString& outboundTag);
    void setGroupExpand(const QString& groupTag, bool expand);
    void urlTest(const QString& groupTag);
    void setClashMode(const QString& mode);
    void closeConnections();
    void closeConnection(const QString& connectionID);
    ZovavuSystemProxyStatus getSystemProxyStatus();
    void setSystemProxyEnabled(bool enabled);
    void clearLogs();
    void setDefaultLogLevel(int level);
    QList<ZovavuDeprecatedNote> getDeprecatedNotes();

private:
    std::shared_ptr<ZovavuCommandServer> server() const;

    std::shared_ptr<ZovavuCommandClientHandler> m_handler;
    ZovavuCommandClientOptions m_options;
    std::weak_ptr<ZovavuCommandServer> m_server;
    quint64 m_subscription = 0;
};

// A client with a handler (for streams); a client without one serves one-shot commands.
std::shared_ptr<ZovavuCommandClient> ZovavuNewCommandClient(
    std::shared_ptr<ZovavuCommandClientHandler> handler, ZovavuCommandClientOptions options);

} // namespace kelvra

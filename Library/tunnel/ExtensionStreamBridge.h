#pragma once
// Carries one subscriber's engine streams to its socket: the engine calls this handler on
// its own thread, and every message is re-posted to the socket's (main) thread as a
// stream event of the tunnel protocol.

#include "Library/engine/ZovavuCommandClientHandler.h"
#include "Library/tunnel/TunnelSocket.h"

#include <QPointer>

namespace kelvra {

class ExtensionStreamBridge : public ZovavuCommandClientHandler {
public:
    explicit ExtensionStreamBridge(TunnelSocket* socket) : m_socket(socket) {}

    void connected() override;
    void disconnected(const QString& message) override;
    void setDefaultLogLevel(int level) override;
    void clearLogs() override;
    void writeLogs(const QList<ZovavuLogEntry>& entries) override;
    void writeStatus(const ZovavuStatusMessage& message) override;
    void writeGroups(const QList<ZovavuOutboundGroup>& groups) override;
    void initializeClashMode(const QStringList& modes, const QString& currentMode) override;
    void updateClashMode(const QString& mode) override;
    void writeConnectionEvents(const ZovavuConnectionEvents& events) override;
    void writeOutbounds(const QList<ZovavuOutboundGroupItem>& outbounds) override;

private:
    void post(const QString& name, const QJsonObject& data);

    QPointer<TunnelSocket> m_socket;
};

} // namespace kelvra

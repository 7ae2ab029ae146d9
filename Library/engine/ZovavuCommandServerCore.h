#pragma once
// The engine-thread side of ZovavuCommandServer: the running service, the subscribed
// clients, the retained log and the once-a-second status. Private to the command server.

#include "Library/engine/ZovavuCommandServer.h"
#include "Library/engine/ZovavuService.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <deque>

namespace kelvra {

class ZovavuCommandServer::Core : public QObject {
public:
    Core(std::shared_ptr<ZovavuCommandServerHandler> handler, std::shared_ptr<ZovavuPlatformInterface> platform);

    void startService(const QString& configuration);
    void closeService();
    void closeAll();
    bool isServiceRunning() const { return m_service != nullptr; }
    ZovavuService& service() const;

    quint64 subscribe(std::shared_ptr<ZovavuCommandClientHandler> handler, const ZovavuCommandClientOptions& options);
    void unsubscribe(quint64 id);

    void clearLogs();
    void setDefaultLogLevel(int level);
    ZovavuCommandServerHandler& handler() const { return *m_handler; }

private:
    struct Subscriber {
        std::shared_ptr<ZovavuCommandClientHandler> handler;
        ZovavuCommandClientOptions options;
        QTimer* statusTimer = nullptr;
        bool wants(ZovavuCommand command) const { return options.commands.contains(command); }
    };

    void appendLog(int level, const QString& message);
    void publishGroups();
    void publishClashMode(const QString& mode);
    void sendInitial(Subscriber& subscriber);
    static ZovavuStatusMessage measureStatus();

    std::shared_ptr<ZovavuCommandServerHandler> m_handler;
    std::shared_ptr<ZovavuPlatformInterface> m_platform;
    std::unique_ptr<ZovavuService> m_service;
    QHash<quint64, Subscriber> m_subscribers;
    quint64 m_nextID = 1;
    std::deque<ZovavuLogEntry> m_logs;
    int m_logLevel = ZovavuLogLevel::info;
    bool m_groupsPending = false;
};

} // namespace kelvra

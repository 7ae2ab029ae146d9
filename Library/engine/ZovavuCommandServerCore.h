#pragma once
// The engine-thread side of ZovavuCommandServer: the running service, the subscribed
// clients, the retained log and the once-a-second status. Subscribers that want the status
// at the same interval share one clock, so their frames leave together: a client program
// with several subscriptions is woken once per interval, not once per subscription, and the
// status is measured once for all of them. Private to the command server and the commands it
// runs (ZovavuCommands).

#include "Library/engine/ZovavuCommand.h"
#include "Library/engine/ZovavuCommandClientHandler.h"
#include "Library/engine/ZovavuCommandServerHandler.h"
#include "Library/engine/ZovavuPlatformInterface.h"
#include "Library/engine/ZovavuService.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <map>
#include <memory>

namespace kelvra {

class ZovavuCommandServerCore : public QObject {
public:
    ZovavuCommandServerCore(std::shared_ptr<ZovavuCommandServerHandler> handler, std::shared_ptr<ZovavuPlatformInterface> platform);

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
        bool wants(ZovavuCommand command) const { return options.commands.contains(command); }
        // The interval of its status clock (at least 100 ms).
        std::chrono::milliseconds statusInterval() const;
    };

    void appendLog(int level, const QString& message);
    void publishGroups();
    void publishClashMode(const QString& mode);
    void sendInitial(Subscriber& subscriber);
    void startStatusClock(std::chrono::milliseconds interval);
    // Stops the clock of `interval` when no subscriber wants the status at it any more.
    void stopUnusedStatusClock(std::chrono::milliseconds interval);
    void sendStatus(std::chrono::milliseconds interval);
    static ZovavuStatusMessage measureStatus();

    std::shared_ptr<ZovavuCommandServerHandler> m_handler;
    std::shared_ptr<ZovavuPlatformInterface> m_platform;
    std::unique_ptr<ZovavuService> m_service;
    QHash<quint64, Subscriber> m_subscribers;
    std::map<std::chrono::milliseconds, QTimer*> m_statusClocks;
    quint64 m_nextID = 1;
    std::deque<ZovavuLogEntry> m_logs;
    int m_logLevel = ZovavuLogLevel::info;
    bool m_groupsPending = false;
};

} // namespace kelvra

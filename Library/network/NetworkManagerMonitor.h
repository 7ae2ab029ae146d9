#pragma once
// Watches NetworkManager over D-Bus (NetworkManagerBus.h) and publishes the facts of the
// primary connection (NetworkFacts.h).
//
// It reads the manager's PrimaryConnection, that active connection's type, first device,
// IPv4 and IPv6 configuration, and for Wi-Fi the active access point's SSID, each value only
// in the type NetworkManager documents and within bounds (NetworkManagerProperties.h). Any
// property change of the service, and the service coming or going, reads them again (once a
// burst of changes has settled), and facts are published only when they differ. Every D-Bus
// call has a time-out, and a read in which one timed out is tried again later; a read
// overtaken by a newer one is dropped. Main thread.

#include "Library/network/NetworkFacts.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace kelvra {

class NetworkManagerMonitor : public QObject {
    Q_OBJECT

public:
    enum class Availability { unknown, available, unavailable };
    Q_ENUM(Availability)

    static constexpr std::chrono::milliseconds kSettleTime { 200 };
    static constexpr std::chrono::seconds kCallTimeout { 2 };
    // After a call that timed out, the read is tried again after this, doubling up to the
    // longest.
    static constexpr std::chrono::milliseconds kFirstRetry { 1000 };
    static constexpr std::chrono::milliseconds kLongestRetry { 30000 };

    explicit NetworkManagerMonitor(QDBusConnection bus, QObject* parent = nullptr);

    // Subscribes to the service's changes and reads the facts for the first time.
    void start();

    Availability availability() const { return m_availability; }
    // The primary connection's facts; none while there is none (offline) or the service
    // does not answer.
    const std::optional<NetworkFacts>& facts() const { return m_facts; }

Q_SIGNALS:
    // After each read that changed the availability or the facts; both are current then.
    void changed();

private:
    Q_SLOT void propertiesChanged(const QDBusMessage& message);
    void scheduleRead();
    QCoro::Task<void> read();
    void publish(Availability availability, std::optional<NetworkFacts> facts);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QTimer m_settle;
    QTimer m_retry;
    std::chrono::milliseconds m_retryDelay = kFirstRetry;
    quint64 m_generation = 0;
    bool m_read = false;
    Availability m_availability = Availability::unknown;
    std::optional<NetworkFacts> m_facts;
};

} // namespace kelvra

#pragma once
// A NetworkManager for tests of on-demand connection, on a D-Bus of its own: a private
// dbus-daemon, and on it the service with the objects and properties that
// NetworkManagerMonitor reads (the manager's primary connection and its type, the active
// connection with its device and IP configurations, the Wi-Fi access point's SSID). A change
// of the primary connection gives new objects and a PropertiesChanged signal of the
// manager, as the real service does. Point KELVRA_NETWORKMANAGER_BUS at busAddress().
// Everything it started ends in its destructor. Main thread.

#include "Library/network/NetworkFacts.h"

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <optional>

class QProcess;

namespace kelvra::test {

class NetworkManagerStandIn {
public:
    NetworkManagerStandIn();
    ~NetworkManagerStandIn();
    NetworkManagerStandIn(const NetworkManagerStandIn&) = delete;
    NetworkManagerStandIn& operator=(const NetworkManagerStandIn&) = delete;

    bool isRunning() const { return m_running; }
    // Why it is not running.
    const QString& failure() const { return m_failure; }
    QString busAddress() const { return m_address; }

    // The primary connection from now on; none: offline.
    void setPrimary(const std::optional<NetworkFacts>& connection);
    // The property reads answered so far.
    int reads() const;

private:
    class Objects;

    bool startBus();

    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_connectionName;
    std::unique_ptr<Objects> m_objects;
    bool m_running = false;
    QString m_failure;
    int m_serial = 0;
};

} // namespace kelvra::test

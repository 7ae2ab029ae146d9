#pragma once
// A NetworkManager for tests of on-demand connection, on a D-Bus of its own: a private
// dbus-daemon, and on it the service with the objects and properties that
// NetworkManagerMonitor reads (the manager's primary connection and its type, the active
// connection with its device and IP configurations, the Wi-Fi access point's SSID). A change
// of the primary connection gives new objects and a PropertiesChanged signal of the
// manager, as the real service does. It can also answer as no NetworkManager should: any
// property of the connection's objects replaced by a value of another D-Bus type or of a
// huge size, and signals of other signatures. Point KELVRA_NETWORKMANAGER_BUS at
// busAddress(). Everything it started ends in its destructor. Main thread.

#include "Library/network/NetworkFacts.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QProcess;

namespace kelvra::test {

class NetworkManagerStandIn {
public:
    // The objects of a primary connection.
    enum class Object { manager, activeConnection, wirelessDevice, accessPoint, ip4Config, ip6Config };

    // A property answered with `value` (marshalled as its Qt type says) instead of the
    // documented one, or added.
    struct Override {
        Object object;
        QString name;
        QVariant value;
    };

    NetworkManagerStandIn();
    ~NetworkManagerStandIn();
    NetworkManagerStandIn(const NetworkManagerStandIn&) = delete;
    NetworkManagerStandIn& operator=(const NetworkManagerStandIn&) = delete;

    bool isRunning() const { return m_running; }
    // Why it is not running.
    const QString& failure() const { return m_failure; }
    QString busAddress() const { return m_address; }

    // The primary connection from now on; none: offline. Its IPv4 DNS servers are in the IPv4
    // configuration's NameserverData, its IPv6 ones in the IPv6 configuration's Nameservers.
    // The overrides apply to its objects before the change is signalled.
    void setPrimary(const std::optional<NetworkFacts>& connection, const QList<Override>& overrides = {});
    // Sends PropertiesChanged from the manager's object with these arguments, whatever their
    // types.
    void sendPropertiesChanged(const QVariantList& arguments);
    // The property reads answered so far.
    int reads() const;
    // The next `calls` property reads get no answer at all, as from a service too busy to
    // answer before the caller's time-out.
    void leaveUnanswered(int calls);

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

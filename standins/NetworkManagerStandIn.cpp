/*
 * Starts a private dbus-daemon, connects to it and answers property reads below the NetworkManager
 * root path from an in-memory table. setPrimary() builds a complete new table, swaps it in and
 * only then signals the change, so a client that reads on the signal finds the new state. Reads
 * may come in on another thread, hence the mutex around the table and the atomic counters. The
 * constructor needs the bus, then the connection, then the registered service; a step that fails
 * leaves its text in m_failure and isRunning() false.
 */
#include "standins/NetworkManagerStandIn.h"

#include "Library/network/NetworkManagerBus.h"
#include "standins/EventLoopWait.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QUuid>

#include <atomic>

namespace kelvra::test {
namespace {

const QString kRoot = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");

// NetworkManager's values for a connected machine and an activated connection.
constexpr uint kStateConnectedGlobal = 70;
// Reported by the manager while there is no primary connection.
constexpr uint kStateAsleep = 10;
constexpr uint kActiveActivated = 2;

// There is no default case, so the compiler can warn when a kind is added; `other` leaves the
// switch and is reported as a VPN.
QString connectionType(NetworkInterfaceKind kind)
{
    switch (kind) {
    case NetworkInterfaceKind::ethernet:
        return QStringLiteral("802-3-ethernet");
    case NetworkInterfaceKind::wifi:
        return QStringLiteral("802-11-wireless");
    case NetworkInterfaceKind::other:
        break;
    }
    return QStringLiteral("vpn");
}

} // namespace

// The objects of the service: path, interface, properties. Calls may arrive on the bus's
// thread, so the table is guarded.
class NetworkManagerStandIn::Objects : public QDBusVirtualObject {
public:
    using Table = QMap<QString, QMap<QString, QVariantMap>>;

    // The table is swapped as a whole under the lock: a read sees either the old connection or the
    // new one, not a mixture.
    void replace(Table table)
    {
        QMutexLocker lock(&m_mutex);
        m_table = std::move(table);
    }

    // Pure virtual in QDBusVirtualObject, so it must be defined; the empty text describes no
    // interfaces.
    QString introspect(const QString&) const override { return {}; }

    int reads() const { return m_reads; }

    // Sets the count instead of adding to it: calling this with 0 ends a silence that is still
    // running.
    void leaveUnanswered(int calls) { m_unanswered = calls; }

    // Returns true on every path, which tells Qt that the message is dealt with. For a read left
    // unanswered this matters most: with false, Qt would send an error reply of its own and the
    // caller would not run into its time-out.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != kPropertiesInterface || (message.member() != QLatin1String("Get") && message.member() != QLatin1String("GetAll"))) {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, message.member()));
            return true;
        }
        // With a count of 2 the next two reads are swallowed and the third is answered. Swallowed
        // reads do not show up in reads().
        if (m_unanswered > 0) {
            --m_unanswered;
            return true;
        }
        // Counted before the lookup, so reads that end in an unknown object or property error are
        // included.
        ++m_reads;
        const QList<QVariant> arguments = message.arguments();
        // value() gives an invalid QVariant for a missing argument, so a call without arguments
        // ends in the error below and not in an access out of range.
        const QString interface = arguments.value(0).toString();
        // Held until the return, because `object` points into m_table and a replace() in between
        // would invalidate it.
        QMutexLocker lock(&m_mutex);
        const auto object = m_table.constFind(message.path());
        // A path of an earlier connection that is numbered by the serial ends here once the table
        // has been replaced.
        if (object == m_table.constEnd() || !object->contains(interface)) {
            connection.send(message.createErrorReply(QDBusError::UnknownObject, message.path()));
            return true;
        }
        const QVariantMap properties = object->value(interface);
        if (message.member() == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
        const QString name = arguments.value(1).toString();
        if (!properties.contains(name)) {
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
            return true;
        }
        // Get must answer with a D-Bus variant, hence the QDBusVariant around the value; GetAll
        // sends the map itself, whose values are marshalled as variants already.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
        return true;
    }

private:
    QMutex m_mutex;
    Table m_table;
    std::atomic<int> m_reads = 0;
    std::atomic<int> m_unanswered = 0;
};

NetworkManagerStandIn::NetworkManagerStandIn()
    : m_objects(std::make_unique<Objects>())
{
    // QtDBus can only marshal these list types once they are registered: the first carries
    // NameserverData, the second Nameservers. This has to happen before any reply contains them.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<QList<QByteArray>>();
    if (!startBus()) {
        return;
    }
    m_connectionName = QStringLiteral("kelvra-nm-standin-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!bus.isConnected()) {
        m_failure = QStringLiteral("cannot connect to the stand-in's bus: %1").arg(bus.lastError().message());
        return;
    }
    // Fills the table with the offline state before the service appears, so the first client does
    // not meet an empty one.
    setPrimary(std::nullopt);
    // The objects come before the service name: a client that waits for the name can read at once.
    if (!bus.registerVirtualObject(kRoot, m_objects.get(), QDBusConnection::SubPath) || !bus.registerService(NetworkManagerBus::service)) {
        m_failure = QStringLiteral("cannot serve %1: %2").arg(NetworkManagerBus::service, bus.lastError().message());
        return;
    }
    m_running = true;
}

NetworkManagerStandIn::~NetworkManagerStandIn()
{
    if (!m_connectionName.isEmpty()) {
        // The connection refers to m_objects, which is destroyed after this body, so the objects
        // are unregistered and the connection closed first. The daemon goes last.
        QDBusConnection bus(m_connectionName);
        bus.unregisterObject(kRoot, QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    if (m_daemon) {
        m_daemon->kill();
        m_daemon->waitForFinished(5000);
    }
}

bool NetworkManagerStandIn::startBus()
{
    m_daemon = std::make_unique<QProcess>();
    // --nofork keeps the daemon as the child that QProcess controls and the destructor kills;
    // --print-address=1 writes the bus address to standard output, where it is read below.
    m_daemon->start(QStringLiteral("dbus-daemon"), { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!m_daemon->waitForStarted(10000)) {
        m_failure = QStringLiteral("dbus-daemon did not start (Debian package dbus-daemon)");
        return false;
    }
    // The result is not needed: a time-out or a daemon that ended without a line leaves the
    // address empty, which is checked next.
    waitUntil([this] { return m_daemon->canReadLine() || m_daemon->state() != QProcess::Running; }, std::chrono::seconds(10));
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    if (m_address.isEmpty()) {
        m_failure = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    return true;
}

int NetworkManagerStandIn::reads() const { return m_objects->reads(); }

void NetworkManagerStandIn::leaveUnanswered(int calls) { m_objects->leaveUnanswered(calls); }

void NetworkManagerStandIn::setPrimary(const std::optional<NetworkFacts>& connection, const QList<Override>& overrides)
{
    // Part of most object paths, so each call gives new objects. The constructor's offline call
    // takes 1, so the first connection set afterwards is ActiveConnection/2. Device paths do not
    // use it: Wi-Fi is Devices/2, other kinds are Devices/1.
    ++m_serial;
    Objects::Table table;
    // Maps each role to its path and interface, so that overrides can name an object without
    // knowing its current path.
    QMap<Object, std::pair<QString, QString>> objects { { Object::manager, { kRoot, kManagerInterface } } };
    // A D-Bus object path cannot be empty; "/" stands for no object.
    QVariantMap manager { { QStringLiteral("PrimaryConnection"), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))) },
        { QStringLiteral("PrimaryConnectionType"), QString() }, { QStringLiteral("State"), kStateAsleep } };
    if (connection) {
        const QString active = kRoot + QStringLiteral("/ActiveConnection/%1").arg(m_serial);
        const QString device = kRoot + QStringLiteral("/Devices/%1").arg(connection->kind == NetworkInterfaceKind::wifi ? 2 : 1);
        const QString ip4 = kRoot + QStringLiteral("/IP4Config/%1").arg(m_serial);
        const QString ip6 = kRoot + QStringLiteral("/IP6Config/%1").arg(m_serial);
        const QString type = connectionType(connection->kind);
        manager = { { QStringLiteral("PrimaryConnection"), QVariant::fromValue(QDBusObjectPath(active)) },
            { QStringLiteral("PrimaryConnectionType"), type }, { QStringLiteral("State"), kStateConnectedGlobal } };
        objects.insert(Object::activeConnection, { active, QStringLiteral("org.freedesktop.NetworkManager.Connection.Active") });
        table[active][objects[Object::activeConnection].second] = { { QStringLiteral("Type"), type },
            { QStringLiteral("Id"), connection->ssid.isEmpty() ? QStringLiteral("Wired connection 1") : connection->ssid },
            { QStringLiteral("Devices"), QVariant::fromValue(QList<QDBusObjectPath> { QDBusObjectPath(device) }) },
            { QStringLiteral("Ip4Config"), QVariant::fromValue(QDBusObjectPath(ip4)) },
            { QStringLiteral("Ip6Config"), QVariant::fromValue(QDBusObjectPath(ip6)) }, { QStringLiteral("State"), kActiveActivated } };
        QList<QVariantMap> ipv4Servers;
        QList<QByteArray> ipv6Servers;
        // Anything that does not parse as IPv6, even text that is no address, goes into the IPv4
        // list as it stands.
        for (const QString& server : connection->dnsServers) {
            const QHostAddress address(server);
            if (address.protocol() == QAbstractSocket::IPv6Protocol) {
                const Q_IPV6ADDR bytes = address.toIPv6Address();
                // The explicit length of 16 matters: an IPv6 address often contains zero bytes,
                // which would otherwise end the array.
                ipv6Servers.append(QByteArray(reinterpret_cast<const char*>(bytes.c), 16));
            } else {
                ipv4Servers.append({ { QStringLiteral("address"), server } });
            }
        }
        objects.insert(Object::ip4Config, { ip4, QStringLiteral("org.freedesktop.NetworkManager.IP4Config") });
        table[ip4][objects[Object::ip4Config].second] = { { QStringLiteral("Domains"), connection->searchDomains },
            { QStringLiteral("Searches"), QStringList() }, { QStringLiteral("NameserverData"), QVariant::fromValue(ipv4Servers) } };
        objects.insert(Object::ip6Config, { ip6, QStringLiteral("org.freedesktop.NetworkManager.IP6Config") });
        table[ip6][objects[Object::ip6Config].second] = { { QStringLiteral("Domains"), QStringList() },
            { QStringLiteral("Searches"), QStringList() }, { QStringLiteral("Nameservers"), QVariant::fromValue(ipv6Servers) } };
        if (connection->kind == NetworkInterfaceKind::wifi) {
            const QString accessPoint = kRoot + QStringLiteral("/AccessPoint/%1").arg(m_serial);
            objects.insert(Object::wirelessDevice, { device, QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless") });
            table[device][objects[Object::wirelessDevice].second] = {
                { QStringLiteral("ActiveAccessPoint"), QVariant::fromValue(QDBusObjectPath(accessPoint)) } };
            objects.insert(Object::accessPoint, { accessPoint, QStringLiteral("org.freedesktop.NetworkManager.AccessPoint") });
            // Sent as a byte array, because an SSID is bytes and not necessarily text.
            table[accessPoint][objects[Object::accessPoint].second] = { { QStringLiteral("Ssid"), connection->ssid.toUtf8() } };
        }
    }
    table[kRoot][kManagerInterface] = manager;
    for (const Override& override : overrides) {
        const auto object = objects.constFind(override.object);
        // An override for an object this connection lacks is dropped, such as accessPoint on
        // Ethernet, or anything but the manager when offline.
        if (object != objects.constEnd()) {
            table[object->first][object->second][override.name] = override.value;
        }
    }
    // Copied after the overrides and before the table is moved away, so the signal announces the
    // same manager values that a read returns.
    const QVariantMap announced = table[kRoot][kManagerInterface];
    m_objects->replace(std::move(table));
    sendPropertiesChanged({ kManagerInterface, announced, QStringList() });
}

void NetworkManagerStandIn::sendPropertiesChanged(const QVariantList& arguments)
{
    if (m_connectionName.isEmpty()) {
        return;
    }
    QDBusMessage changed = QDBusMessage::createSignal(kRoot, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    changed.setArguments(arguments);
    // Looks up the existing connection by its name; it does not open another one.
    QDBusConnection(m_connectionName).send(changed);
}

} // namespace kelvra::test

#include "Library/network/NetworkManagerMonitor.h"

#include "Library/network/NetworkManagerBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QHostAddress>
#include <QPointer>
#include <QtEndian>

#include <QCoroDBusPendingCall>

namespace kelvra {
namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kWirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kIP4Interface = QStringLiteral("org.freedesktop.NetworkManager.IP4Config");
const QString kIP6Interface = QStringLiteral("org.freedesktop.NetworkManager.IP6Config");

// The properties whose change can change the facts, by interface; an empty list: any.
const QHash<QString, QStringList>& relevantProperties()
{
    static const QHash<QString, QStringList> properties {
        { kManagerInterface, { QStringLiteral("PrimaryConnection"), QStringLiteral("PrimaryConnectionType"), QStringLiteral("State") } },
        { kActiveInterface,
            { QStringLiteral("Type"), QStringLiteral("Devices"), QStringLiteral("Ip4Config"), QStringLiteral("Ip6Config"), QStringLiteral("State") } },
        { kWirelessInterface, { QStringLiteral("ActiveAccessPoint") } },
        { kAccessPointInterface, { QStringLiteral("Ssid") } },
        { kIP4Interface, {} },
        { kIP6Interface, {} },
    };
    return properties;
}

// An object path of a property, or "/" (NetworkManager's "none") when it holds none.
QString objectPath(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>()) {
        const QString path = value.value<QDBusObjectPath>().path();
        return path.isEmpty() ? QStringLiteral("/") : path;
    }
    return QStringLiteral("/");
}

QStringList objectPaths(const QVariant& value)
{
    QStringList paths;
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::ArrayType) {
            argument.beginArray();
            while (!argument.atEnd()) {
                QDBusObjectPath path;
                argument >> path;
                paths.append(path.path());
            }
            argument.endArray();
        }
    }
    return paths;
}

QStringList strings(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    }
    return value.toStringList();
}

// IPv4 servers: the address texts of NameserverData, else the network-order numbers of the
// older Nameservers.
QStringList ipv4Servers(const QVariantMap& config)
{
    QStringList servers;
    const QVariant data = config.value(QStringLiteral("NameserverData"));
    if (data.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = data.value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QVariantMap entry;
            argument >> entry;
            const QString address = entry.value(QStringLiteral("address")).toString();
            if (!address.isEmpty()) {
                servers.append(address);
            }
        }
        argument.endArray();
        return servers;
    }
    const QVariant numbers = config.value(QStringLiteral("Nameservers"));
    if (numbers.canConvert<QDBusArgument>()) {
        for (const uint number : qdbus_cast<QList<uint>>(numbers.value<QDBusArgument>())) {
            servers.append(QHostAddress(qFromBigEndian<quint32>(number)).toString());
        }
    }
    return servers;
}

QStringList ipv6Servers(const QVariantMap& config)
{
    QStringList servers;
    const QVariant value = config.value(QStringLiteral("Nameservers"));
    if (!value.canConvert<QDBusArgument>()) {
        return servers;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QByteArray bytes;
        argument >> bytes;
        if (bytes.size() == 16) {
            servers.append(QHostAddress(reinterpret_cast<const quint8*>(bytes.constData())).toString());
        }
    }
    argument.endArray();
    return servers;
}

NetworkInterfaceKind kindOf(const QString& connectionType)
{
    if (connectionType == QLatin1String("802-3-ethernet")) {
        return NetworkInterfaceKind::ethernet;
    }
    if (connectionType == QLatin1String("802-11-wireless")) {
        return NetworkInterfaceKind::wifi;
    }
    return NetworkInterfaceKind::other;
}

void appendNew(QStringList& list, const QStringList& additions)
{
    for (const QString& item : additions) {
        if (!item.isEmpty() && !list.contains(item)) {
            list.append(item);
        }
    }
}

// The properties of one interface of an object, or none when the call fails.
QCoro::Task<std::optional<QVariantMap>> getAll(QDBusConnection bus, QString path, QString interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(NetworkManagerBus::service, path, kPropertiesInterface, QStringLiteral("GetAll"));
    call << interface;
    const QDBusMessage reply = co_await bus.asyncCall(call, int(std::chrono::milliseconds(NetworkManagerMonitor::kCallTimeout).count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        co_return std::nullopt;
    }
    const QVariant value = reply.arguments().first();
    co_return value.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(value.value<QDBusArgument>()) : value.toMap();
}

} // namespace

NetworkManagerMonitor::NetworkManagerMonitor(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleTime);
    connect(&m_settle, &QTimer::timeout, this, [this] { [[maybe_unused]] auto task = read(); });
}

void NetworkManagerMonitor::start()
{
    if (m_bus.isConnected()) {
        // Every object of the service: the primary connection and its parts change paths.
        m_bus.connect(NetworkManagerBus::service, QString(), kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
            SLOT(propertiesChanged(QDBusMessage)));
        m_watcher = new QDBusServiceWatcher(NetworkManagerBus::service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &NetworkManagerMonitor::scheduleRead);
    }
    [[maybe_unused]] auto task = read();
}

void NetworkManagerMonitor::propertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2) {
        return;
    }
    const auto relevant = relevantProperties().constFind(arguments.at(0).toString());
    if (relevant == relevantProperties().constEnd()) {
        return;
    }
    const QVariant changedValue = arguments.at(1);
    const QVariantMap changed = changedValue.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(changedValue.value<QDBusArgument>())
                                                                         : changedValue.toMap();
    const bool matters = relevant->isEmpty()
        || std::any_of(relevant->begin(), relevant->end(), [&](const QString& name) { return changed.contains(name); })
        || (arguments.size() > 2 && !strings(arguments.at(2)).isEmpty());
    if (matters) {
        scheduleRead();
    }
}

void NetworkManagerMonitor::scheduleRead() { m_settle.start(); }

QCoro::Task<void> NetworkManagerMonitor::read()
{
    QPointer<NetworkManagerMonitor> self(this);
    const quint64 generation = ++m_generation;
    const auto current = [&] { return self && self->m_generation == generation; };
    QDBusConnection bus = m_bus;
    if (!bus.isConnected()) {
        publish(Availability::unavailable, std::nullopt);
        co_return;
    }
    const std::optional<QVariantMap> manager = co_await getAll(bus, kManagerPath, kManagerInterface);
    if (!current()) {
        co_return;
    }
    if (!manager) {
        publish(Availability::unavailable, std::nullopt);
        co_return;
    }
    const QString primary = objectPath(manager->value(QStringLiteral("PrimaryConnection")));
    if (primary == QLatin1String("/")) {
        publish(Availability::available, std::nullopt);
        co_return;
    }
    const std::optional<QVariantMap> active = co_await getAll(bus, primary, kActiveInterface);
    if (!current()) {
        co_return;
    }
    if (!active) {
        // Gone between the two reads; its successor's change reads again.
        publish(Availability::available, std::nullopt);
        co_return;
    }
    NetworkFacts facts;
    facts.kind = kindOf(active->value(QStringLiteral("Type")).toString());
    const QStringList devices = objectPaths(active->value(QStringLiteral("Devices")));
    if (facts.kind == NetworkInterfaceKind::wifi && !devices.isEmpty()) {
        const std::optional<QVariantMap> wireless = co_await getAll(bus, devices.first(), kWirelessInterface);
        if (!current()) {
            co_return;
        }
        const QString accessPoint = wireless ? objectPath(wireless->value(QStringLiteral("ActiveAccessPoint"))) : QStringLiteral("/");
        if (accessPoint != QLatin1String("/")) {
            const std::optional<QVariantMap> point = co_await getAll(bus, accessPoint, kAccessPointInterface);
            if (!current()) {
                co_return;
            }
            facts.ssid = point ? QString::fromUtf8(point->value(QStringLiteral("Ssid")).toByteArray()) : QString();
        }
    }
    for (const auto& [property, interface] : { std::pair { QStringLiteral("Ip4Config"), kIP4Interface },
             std::pair { QStringLiteral("Ip6Config"), kIP6Interface } }) {
        const QString path = objectPath(active->value(property));
        if (path == QLatin1String("/")) {
            continue;
        }
        const std::optional<QVariantMap> config = co_await getAll(bus, path, interface);
        if (!current()) {
            co_return;
        }
        if (!config) {
            continue;
        }
        appendNew(facts.searchDomains, strings(config->value(QStringLiteral("Domains"))));
        appendNew(facts.searchDomains, strings(config->value(QStringLiteral("Searches"))));
        appendNew(facts.dnsServers, interface == kIP4Interface ? ipv4Servers(*config) : ipv6Servers(*config));
    }
    publish(Availability::available, std::move(facts));
}

void NetworkManagerMonitor::publish(Availability availability, std::optional<NetworkFacts> facts)
{
    if (m_read && availability == m_availability && facts == m_facts) {
        return;
    }
    m_read = true;
    m_availability = availability;
    m_facts = std::move(facts);
    Q_EMIT changed();
}

} // namespace kelvra

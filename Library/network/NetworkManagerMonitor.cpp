/*
 * Turns D-Bus change signals into fresh reads of NetworkManager's object graph and hands the
 * result on through changed(). A signal or a change of the service's owner restarts the settle
 * timer; its timeout runs read(), a coroutine that follows object paths from the manager to the
 * active connection, then to the Wi-Fi access point and the IP configurations. Several reads can
 * be suspended at once, so m_generation tells which one may still touch the object, and publish()
 * is where a finished read reaches the public state. start() has to be called once the signal's
 * receivers are connected, or they miss a first result published at once.
 */
#include "Library/network/NetworkManagerMonitor.h"

#include "Library/network/NetworkManagerBus.h"
#include "Library/network/NetworkManagerProperties.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QPointer>

#include <tuple>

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
    // An interface without an entry here is ignored by propertiesChanged(), so a property newly
    // used by read() needs its name added, or its changes go unnoticed.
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

// A missing or mistyped Type arrives as empty text and ends up as `other`. The wifi kind also
// makes read() look for an SSID.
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

// The properties of one interface of an object, or none when the call fails or its answer
// is no dictionary of properties. `timedOut` is set when the service did not answer in time.
QCoro::Task<std::optional<NetworkManagerProperties>> getAll(QDBusConnection bus, QString path, QString interface, bool& timedOut)
{
    // The connection, path and interface are taken by value because this coroutine outlives the
    // call expression while it is suspended. `timedOut` refers to a local of read(), which stays
    // alive as it awaits this task.
    QDBusMessage call = QDBusMessage::createMethodCall(NetworkManagerBus::service, path, kPropertiesInterface, QStringLiteral("GetAll"));
    call << interface;
    const QDBusMessage reply = co_await bus.asyncCall(call, int(std::chrono::milliseconds(NetworkManagerMonitor::kCallTimeout).count()));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QString error = reply.errorName();
        // The flag is set here and not cleared, so one slow call among several marks the whole
        // read for a retry. Other errors, such as an unknown service, leave it alone: asking again
        // soon would not help, and the owner watcher reports the service's arrival.
        if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") || error == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
            timedOut = true;
        }
        co_return std::nullopt;
    }
    co_return NetworkManagerProperties::read(reply);
}

} // namespace

NetworkManagerMonitor::NetworkManagerMonitor(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleTime);
    // A QCoro task starts running when called and goes on after its Task object is dropped, so the
    // result can be discarded here.
    connect(&m_settle, &QTimer::timeout, this, [this] { [[maybe_unused]] auto task = read(); });
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { [[maybe_unused]] auto task = read(); });
}

void NetworkManagerMonitor::start()
{
    // Without a bus there is nothing to subscribe to, yet the read below still runs and moves the
    // availability from unknown to unavailable.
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
    const std::optional<NetworkManagerProperties::Change> change = NetworkManagerProperties::changeOf(message);
    if (!change) {
        return;
    }
    const auto relevant = relevantProperties().constFind(change->interface);
    if (relevant == relevantProperties().constEnd()) {
        return;
    }
    // An access point signal that names just Strength does not match Ssid and is dropped. If the
    // signal was cut short, the missing names could be relevant ones, so it counts as a match.
    const bool matters = relevant->isEmpty() || change->partial
        || std::any_of(relevant->begin(), relevant->end(), [&](const QString& name) { return change->names.contains(name); });
    if (matters) {
        scheduleRead();
    }
}

// Starting a running timer begins its interval anew: changes at 0 and 150 ms lead to one read at
// 350 ms.
void NetworkManagerMonitor::scheduleRead() { m_settle.start(); }

QCoro::Task<void> NetworkManagerMonitor::read()
{
    // The monitor may be destroyed while a call is awaited; the guarded pointer lives in the
    // coroutine frame and turns null then.
    QPointer<NetworkManagerMonitor> self(this);
    // Taking a new number overtakes the reads still suspended. If read 5 is waiting when read 6
    // starts, 5 resumes, finds 6 in m_generation and returns without publishing. The check must
    // follow each co_await before a member is touched, and `self` is tested first because a
    // destroyed monitor has no m_generation to compare.
    const quint64 generation = ++m_generation;
    const auto current = [&] { return self && self->m_generation == generation; };
    m_retry.stop();
    // A service too busy to answer in time would otherwise leave the facts of this read until
    // its next change: the read is tried again, less often the longer the service stays slow.
    bool timedOut = false;
    // Runs just for a read that is still current, so an overtaken one changes neither the facts
    // nor the delay. With repeated time-outs the waits are 1, 2, 4, 8, 16 and then 30 seconds, as
    // 32 is capped; a read without a time-out returns the delay to 1 second.
    const auto finish = [&](Availability availability, std::optional<NetworkFacts> facts) {
        publish(availability, std::move(facts));
        if (timedOut) {
            m_retry.start(m_retryDelay);
            m_retryDelay = std::min(m_retryDelay * 2, kLongestRetry);
        } else {
            m_retryDelay = kFirstRetry;
        }
    };
    QDBusConnection bus = m_bus;
    if (!bus.isConnected()) {
        finish(Availability::unavailable, std::nullopt);
        co_return;
    }
    const std::optional<NetworkManagerProperties> manager = co_await getAll(bus, kManagerPath, kManagerInterface, timedOut);
    if (!current()) {
        co_return;
    }
    if (!manager) {
        finish(Availability::unavailable, std::nullopt);
        co_return;
    }
    // objectPath() gives "/" for an absent or mistyped property too, so these cases count as
    // offline with the service available.
    const QString primary = manager->objectPath(QStringLiteral("PrimaryConnection"));
    if (primary == QLatin1String("/")) {
        finish(Availability::available, std::nullopt);
        co_return;
    }
    const std::optional<NetworkManagerProperties> active = co_await getAll(bus, primary, kActiveInterface, timedOut);
    if (!current()) {
        co_return;
    }
    if (!active) {
        // Gone between the two reads; its successor's change reads again.
        finish(Availability::available, std::nullopt);
        co_return;
    }
    NetworkFacts facts;
    facts.kind = kindOf(active->text(QStringLiteral("Type")));
    const QStringList devices = active->objectPaths(QStringLiteral("Devices"));
    // A connection can list several devices; the first one is asked for its access point.
    if (facts.kind == NetworkInterfaceKind::wifi && !devices.isEmpty()) {
        const std::optional<NetworkManagerProperties> wireless = co_await getAll(bus, devices.first(), kWirelessInterface, timedOut);
        if (!current()) {
            co_return;
        }
        // A failed call is treated like a device without an access point: the SSID stays at its
        // default and the rest of the facts are still gathered.
        const QString accessPoint = wireless ? wireless->objectPath(QStringLiteral("ActiveAccessPoint")) : QStringLiteral("/");
        if (accessPoint != QLatin1String("/")) {
            const std::optional<NetworkManagerProperties> point = co_await getAll(bus, accessPoint, kAccessPointInterface, timedOut);
            if (!current()) {
                co_return;
            }
            facts.ssid = point ? point->ssid() : QString();
        }
    }
    using Family = NetworkManagerProperties::Family;
    // IPv4 goes first, so its domains and servers precede those of IPv6 in the shared lists and
    // take up their limited room first.
    for (const auto& [property, interface, family] : { std::tuple { QStringLiteral("Ip4Config"), kIP4Interface, Family::ipv4 },
             std::tuple { QStringLiteral("Ip6Config"), kIP6Interface, Family::ipv6 } }) {
        const QString path = active->objectPath(property);
        if (path == QLatin1String("/")) {
            continue;
        }
        const std::optional<NetworkManagerProperties> config = co_await getAll(bus, path, interface, timedOut);
        if (!current()) {
            co_return;
        }
        // One family failing to answer leaves out its share and keeps the other's. After a
        // time-out the incomplete facts are published and the retry completes them if the service
        // answers.
        if (config) {
            config->addIPConfiguration(family, facts);
        }
    }
    finish(Availability::available, std::move(facts));
}

void NetworkManagerMonitor::publish(Availability availability, std::optional<NetworkFacts> facts)
{
    // m_read is false until the first result, which is therefore announced whatever it holds.
    // Later results equal to the stored ones stop here, so a retry or an irrelevant change causes
    // no signal.
    if (m_read && availability == m_availability && facts == m_facts) {
        return;
    }
    m_read = true;
    m_availability = availability;
    m_facts = std::move(facts);
    Q_EMIT changed();
}

} // namespace kelvra

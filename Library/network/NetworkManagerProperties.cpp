/*
 * Turns D-Bus messages into a bounded property map and typed values. read() and changeOf() compare
 * the whole message's signature before dictionary() unpacks the a{sv}; the getters then check
 * again, because a variant inside that map can hold a value of whatever type the sender chose.
 * addIPConfiguration() sits on top of the getters and merges one object's lists into facts that
 * may already hold another's. Failed checks give empty results instead of errors, so callers need
 * no separate failure path for a single property.
 */
#include "Library/network/NetworkManagerProperties.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHostAddress>
#include <QSet>
#include <QtEndian>

namespace kelvra {
namespace {

// The D-Bus signature of a value as Qt handed it over: a container it left unread says its
// own, anything it read already is known by its type.
QString signatureOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        return value.value<QDBusArgument>().currentSignature();
    }
    // A type unknown to Qt's D-Bus type system has no signature. The empty string returned then
    // equals none of the signatures asked for, so has() is false, as it is for an absent
    // property's invalid QVariant.
    const char* signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QString::fromLatin1(signature) : QString();
}

bool has(const QVariant& value, QLatin1StringView signature) { return signatureOf(value) == signature; }

// Reads the first kMaxListItems items of an array whose signature was checked, handing each
// to `take`; the rest of the array is never read.
template <typename Item, typename Take>
void forEachItem(const QVariant& value, Take take)
{
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    // The limit counts items read, not items `take` keeps: if the first 64 are rejected, a good
    // 65th is not reached.
    for (qsizetype read = 0; read < NetworkManagerProperties::kMaxListItems && !argument.atEnd(); ++read) {
        Item item;
        argument >> item;
        take(item);
    }
    argument.endArray();
}

// The first kMaxProperties entries of an a{sv} whose signature was checked.
QVariantMap dictionary(const QVariant& value, bool* partial = nullptr)
{
    QVariantMap entries;
    // Const matters here: it selects the reading overloads of beginMapEntry(), endMapEntry() and
    // endMap(), whose non-const namesakes are for writing.
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginMap();
    qsizetype read = 0;
    for (; read < NetworkManagerProperties::kMaxProperties && !argument.atEnd(); ++read) {
        QString key;
        QDBusVariant entry;
        argument.beginMapEntry();
        argument >> key >> entry;
        argument.endMapEntry();
        entries.insert(key, entry.variant());
    }
    // Has to be asked before endMap(), while the argument still stands inside the map. With 300
    // entries, 256 are read and this is true; with exactly 256 it is false.
    if (partial) {
        *partial = !argument.atEnd();
    }
    argument.endMap();
    return entries;
}

QString address(const QHostAddress& address, QAbstractSocket::NetworkLayerProtocol protocol)
{
    // Text that does not parse gives a QHostAddress of unknown protocol and so an empty string,
    // which appendNew() later drops.
    return address.protocol() == protocol ? address.toString() : QString();
}

// Adds each new, non-empty item of `additions` while `list` has room.
void appendNew(QStringList& list, const QStringList& additions)
{
    // The list may already hold items from an earlier call, so they count both as duplicates and
    // towards the limit: with 60 present and 10 new ones, 4 are added.
    QSet<QString> present(list.begin(), list.end());
    for (const QString& item : additions) {
        if (list.size() >= NetworkManagerProperties::kMaxListItems) {
            return;
        }
        if (!item.isEmpty() && !present.contains(item)) {
            present.insert(item);
            list.append(item);
        }
    }
}

} // namespace

// An error reply or an answer of another shape yields none, which getAll() passes on to the
// monitor as a failed call.
std::optional<NetworkManagerProperties> NetworkManagerProperties::read(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (message.signature() != QLatin1String("a{sv}") || arguments.size() != 1 || !has(arguments.first(), QLatin1StringView("a{sv}"))) {
        return std::nullopt;
    }
    return NetworkManagerProperties(dictionary(arguments.first()));
}

// Keeps the names and discards the new values, since a relevant change leads to a full GetAll
// anyway.
std::optional<NetworkManagerProperties::Change> NetworkManagerProperties::changeOf(const QDBusMessage& signal)
{
    const QList<QVariant> arguments = signal.arguments();
    if (signal.signature() != QLatin1String("sa{sv}as") || arguments.size() != 3 || !has(arguments.at(0), QLatin1StringView("s"))
        || !has(arguments.at(1), QLatin1StringView("a{sv}")) || !has(arguments.at(2), QLatin1StringView("as"))) {
        return std::nullopt;
    }
    Change change;
    change.interface = arguments.at(0).toString();
    change.names = dictionary(arguments.at(1), &change.partial).keys();
    const QStringList invalidated = qdbus_cast<QStringList>(arguments.at(2));
    change.names += invalidated.mid(0, kMaxProperties);
    // Or-ing keeps the flag dictionary() may have set for the changed properties. With 10 changed
    // and 300 invalidated ones, `names` holds 266 entries and `partial` is true.
    change.partial |= invalidated.size() > kMaxProperties;
    return change;
}

QString NetworkManagerProperties::text(const QString& name) const
{
    const QVariant value = m_properties.value(name);
    // Text that is too long is dropped rather than cut, because a shortened name would be a
    // different name.
    return has(value, QLatin1StringView("s")) && value.toString().size() <= kMaxTextCharacters ? value.toString() : QString();
}

// Callers compare with "/" alone, so an absent property, a wrong type and NetworkManager's own "no
// object" need no separate handling.
QString NetworkManagerProperties::objectPath(const QString& name) const
{
    const QVariant value = m_properties.value(name);
    const QString path = has(value, QLatin1StringView("o")) ? value.value<QDBusObjectPath>().path() : QString();
    return path.isEmpty() ? QStringLiteral("/") : path;
}

QStringList NetworkManagerProperties::objectPaths(const QString& name) const
{
    QStringList paths;
    const QVariant value = m_properties.value(name);
    if (has(value, QLatin1StringView("ao"))) {
        forEachItem<QDBusObjectPath>(value, [&](const QDBusObjectPath& path) { paths.append(path.path()); });
    }
    return paths;
}

QStringList NetworkManagerProperties::texts(const QString& name) const
{
    QStringList kept;
    const QVariant value = m_properties.value(name);
    if (!has(value, QLatin1StringView("as"))) {
        return kept;
    }
    const QStringList all = qdbus_cast<QStringList>(value);
    // The limit applies to positions in the array, so an overlong text uses up one of the 64
    // places.
    for (qsizetype i = 0; i < std::min(all.size(), kMaxListItems); ++i) {
        if (all.at(i).size() <= kMaxTextCharacters) {
            kept.append(all.at(i));
        }
    }
    return kept;
}

// An SSID is raw bytes with no promised encoding; fromUtf8() puts replacement characters where
// they are not valid UTF-8, so the text may not convert back to the same bytes.
QString NetworkManagerProperties::ssid() const
{
    const QVariant value = m_properties.value(QStringLiteral("Ssid"));
    if (!has(value, QLatin1StringView("ay"))) {
        return {};
    }
    const QByteArray bytes = qdbus_cast<QByteArray>(value);
    return bytes.size() <= kMaxSSIDBytes ? QString::fromUtf8(bytes) : QString();
}

QStringList NetworkManagerProperties::ipv4Servers() const
{
    QStringList servers;
    const QVariant data = m_properties.value(QStringLiteral("NameserverData"));
    // NameserverData of the right type settles the matter even when it is empty or none of its
    // entries is usable; the older property is consulted just when this one is absent or mistyped.
    if (has(data, QLatin1StringView("aa{sv}"))) {
        forEachItem<QVariantMap>(data, [&](const QVariantMap& entry) {
            const QVariant text = entry.value(QStringLiteral("address"));
            if (has(text, QLatin1StringView("s")) && text.toString().size() <= kMaxTextCharacters) {
                servers.append(address(QHostAddress(text.toString()), QAbstractSocket::IPv4Protocol));
            }
        });
        return servers;
    }
    const QVariant numbers = m_properties.value(QStringLiteral("Nameservers"));
    if (has(numbers, QLatin1StringView("au"))) {
        // In network byte order.
        forEachItem<uint>(numbers, [&](uint number) { servers.append(QHostAddress(qFromBigEndian<quint32>(number)).toString()); });
    }
    return servers;
}

QStringList NetworkManagerProperties::ipv6Servers() const
{
    QStringList servers;
    const QVariant value = m_properties.value(QStringLiteral("Nameservers"));
    if (has(value, QLatin1StringView("aay"))) {
        forEachItem<QByteArray>(value, [&](const QByteArray& bytes) {
            // This QHostAddress constructor takes a bare pointer and reads 16 bytes from it, so a
            // shorter array would be read past its end.
            if (bytes.size() == 16) {
                servers.append(address(QHostAddress(reinterpret_cast<const quint8*>(bytes.constData())), QAbstractSocket::IPv6Protocol));
            }
        });
    }
    return servers;
}

// The monitor calls this once per family on the same facts. Domains come before Searches, and that
// order decides which survive when the list fills up; the family affects the server lookup alone.
void NetworkManagerProperties::addIPConfiguration(Family family, NetworkFacts& facts) const
{
    appendNew(facts.searchDomains, texts(QStringLiteral("Domains")));
    appendNew(facts.searchDomains, texts(QStringLiteral("Searches")));
    appendNew(facts.dnsServers, family == Family::ipv4 ? ipv4Servers() : ipv6Servers());
}

} // namespace kelvra

/*
 * Reads and edits the members of one inbound object in place, treating a lone text and an array of
 * texts as the same kind of list. The two writers report whether they touched the object, so a
 * caller can tell if its configuration differs from before.
 */
#include "Library/tunnel/TunInboundRoutes.h"

#include <QJsonArray>

#include <algorithm>

namespace kelvra::TunInboundRoutes {

QStringList prefixes(const QJsonObject& inbound, const QString& key)
{
    const QJsonValue value = inbound.value(key);
    if (value.isString()) {
        return { value.toString() };
    }
    QStringList result;
    for (const QJsonValue& element : value.toArray()) {
        if (element.isString()) {
            result.append(element.toString());
        }
    }
    return result;
}

bool hasFamily(const QJsonObject& inbound, const QString& key, QAbstractSocket::NetworkLayerProtocol family)
{
    const QStringList present = prefixes(inbound, key);
    return std::any_of(present.begin(), present.end(), [family](const QString& prefix) {
        // A bare address is a prefix of its full length.
        const QString address = prefix.section(QLatin1Char('/'), 0, 0);
        // Text that does not parse as an address has an unknown protocol, so it matches neither
        // IPv4 nor IPv6.
        return QHostAddress(address).protocol() == family;
    });
}

bool append(QJsonObject& inbound, const QString& key, const QStringList& additions)
{
    if (additions.isEmpty()) {
        return false;
    }
    const QJsonValue current = inbound.value(key);
    QJsonArray list;
    if (current.isString()) {
        list.append(current);
    } else if (current.isArray()) {
        list = current.toArray();
    }
    bool changed = !current.isArray();
    for (const QString& prefix : additions) {
        if (!list.contains(prefix)) {
            list.append(prefix);
            changed = true;
        }
    }
    if (changed) {
        inbound.insert(key, list);
    }
    return changed;
}

bool setFlag(QJsonObject& inbound, const QString& key, bool value)
{
    const QJsonValue current = inbound.value(key);
    // The type check matters: a missing member would also read as false, yet setting false must
    // write it.
    if (current.isBool() && current.toBool() == value) {
        return false;
    }
    inbound.insert(key, value);
    return true;
}

} // namespace kelvra::TunInboundRoutes

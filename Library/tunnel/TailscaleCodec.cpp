/*
 * Converts Tailscale status updates and ping results to JSON objects and back, and hands received
 * events to a handler. Encoding nests endpoints, their user groups and the groups' peers as
 * arrays, and decoding walks the same keys in the same nesting, so a key changed on one side must
 * change on the other. Malformed input is not reported: a missing or mistyped member reads as
 * empty, false, zero or no peer. A status event passes through the caller's Assembly before it
 * reaches the handler, while the other events are decoded directly.
 */
#include "Library/tunnel/TailscaleCodec.h"

#include "Library/tunnel/ToolTestCodec.h"

#include <QJsonArray>

namespace kelvra::TailscaleCodec {
namespace {

// An absent key gives an undefined QJsonValue, which turns into an empty string here just as a
// value of another type does, so callers cannot tell either from an empty text that was sent.
QString text(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }
bool flag(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toBool(); }
// toInteger keeps large 64-bit values exact, where going through a double would round some whole
// numbers above 2^53.
qint64 integer(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toInteger(); }

QStringList texts(const QJsonObject& object, const char* key)
{
    QStringList list;
    for (const QJsonValue& value : object.value(QLatin1String(key)).toArray()) {
        // An element that is not a string stays in the list as an empty string.
        list.append(value.toString());
    }
    return list;
}

QJsonObject encode(const ZovavuTailscalePeer& peer)
{
    return { { "stableID", peer.stableID }, { "hostName", peer.hostName }, { "dnsName", peer.dnsName }, { "os", peer.os },
        { "tailscaleIPs", QJsonArray::fromStringList(peer.tailscaleIPs) }, { "sshHostKeys", QJsonArray::fromStringList(peer.sshHostKeys) },
        { "online", peer.online }, { "exitNode", peer.exitNode }, { "exitNodeOption", peer.exitNodeOption },
        { "shareeNode", peer.shareeNode }, { "expired", peer.expired }, { "active", peer.active }, { "rxBytes", peer.rxBytes },
        { "txBytes", peer.txBytes }, { "keyExpiry", peer.keyExpiry }, { "lastSeen", peer.lastSeen } };
}

ZovavuTailscalePeer decodePeer(const QJsonObject& o)
{
    // The values are matched by position, not by name: two neighbouring texts or flags swapped
    // here would still compile and fill the wrong members.
    return { text(o, "stableID"), text(o, "hostName"), text(o, "dnsName"), text(o, "os"), texts(o, "tailscaleIPs"), texts(o, "sshHostKeys"),
        flag(o, "online"), flag(o, "exitNode"), flag(o, "exitNodeOption"), flag(o, "shareeNode"), flag(o, "expired"), flag(o, "active"),
        integer(o, "rxBytes"), integer(o, "txBytes"), integer(o, "keyExpiry"), integer(o, "lastSeen") };
}

// No peer is written as JSON null, so the key is present either way.
QJsonValue encodeOptional(const std::optional<ZovavuTailscalePeer>& peer) { return peer ? QJsonValue(encode(*peer)) : QJsonValue(); }

std::optional<ZovavuTailscalePeer> decodeOptional(const QJsonValue& value)
{
    // Null, a missing key and any other non-object give no peer, while an empty object gives a
    // peer whose fields are all empty, false or zero.
    return value.isObject() ? std::optional(decodePeer(value.toObject())) : std::nullopt;
}

} // namespace

QJsonObject encode(const ZovavuTailscaleStatusUpdate& update)
{
    QJsonArray endpoints;
    for (const ZovavuTailscaleEndpointStatus& endpoint : update.endpoints) {
        QJsonArray groups;
        for (const ZovavuTailscaleUserGroup& group : endpoint.userGroups) {
            QJsonArray peers;
            for (const ZovavuTailscalePeer& peer : group.peers) {
                peers.append(encode(peer));
            }
            groups.append(QJsonObject { { "userID", group.userID }, { "loginName", group.loginName }, { "displayName", group.displayName },
                { "profilePicURL", group.profilePicURL }, { "peers", peers } });
        }
        endpoints.append(QJsonObject { { "endpointTag", endpoint.endpointTag }, { "backendState", endpoint.backendState.text() },
            { "authURL", endpoint.authURL }, { "networkName", endpoint.networkName }, { "magicDNSSuffix", endpoint.magicDNSSuffix },
            { "self", encodeOptional(endpoint.self_) }, { "exitNode", encodeOptional(endpoint.exitNode) }, { "userGroups", groups },
            { "keyAuth", endpoint.keyAuth } });
    }
    return { { "endpoints", endpoints } };
}

// Reads only the status itself; the "part" member of a split status is examined by Assembly::add,
// which calls this for the pieces it accepts.
ZovavuTailscaleStatusUpdate decodeStatusUpdate(const QJsonObject& data)
{
    ZovavuTailscaleStatusUpdate update;
    for (const QJsonValue& endpointValue : data.value(QLatin1String("endpoints")).toArray()) {
        const QJsonObject e = endpointValue.toObject();
        // Filled by position as in decodePeer; the empty braces stand for the user groups, which
        // the loop below appends.
        ZovavuTailscaleEndpointStatus endpoint { text(e, "endpointTag"), ZovavuTailscaleBackendState::fromText(text(e, "backendState")), text(e, "authURL"), text(e, "networkName"),
            text(e, "magicDNSSuffix"), decodeOptional(e.value(QLatin1String("self"))), decodeOptional(e.value(QLatin1String("exitNode"))), {},
            flag(e, "keyAuth") };
        for (const QJsonValue& groupValue : e.value(QLatin1String("userGroups")).toArray()) {
            const QJsonObject g = groupValue.toObject();
            ZovavuTailscaleUserGroup group { integer(g, "userID"), text(g, "loginName"), text(g, "displayName"), text(g, "profilePicURL"), {} };
            for (const QJsonValue& peer : g.value(QLatin1String("peers")).toArray()) {
                group.peers.append(decodePeer(peer.toObject()));
            }
            endpoint.userGroups.append(group);
        }
        update.endpoints.append(endpoint);
    }
    return update;
}

QJsonObject encode(const ZovavuTailscalePingResult& result)
{
    return { { "latencyMs", result.latencyMs }, { "isDirect", result.isDirect }, { "derpRegionCode", result.derpRegionCode },
        { "endpoint", result.endpoint }, { "error", result.error } };
}

ZovavuTailscalePingResult decodePingResult(const QJsonObject& data)
{
    return { data.value(QLatin1String("latencyMs")).toDouble(), flag(data, "isDirect"), text(data, "derpRegionCode"), text(data, "endpoint"),
        text(data, "error") };
}

bool deliver(ZovavuTailscaleStatusHandler& handler, TailscaleStatusParts::Assembly& parts, const QString& name, const QJsonObject& data)
{
    if (name == statusEvent) {
        // Assembly gives nothing while parts are outstanding or after it has dropped one; the
        // handler then hears nothing and the stream goes on. It keeps state between calls, so one
        // subscription must pass the same object for all its events.
        if (const std::optional<ZovavuTailscaleStatusUpdate> update = parts.add(data)) {
            handler.onStatusUpdate(*update);
        }
        return false;
    }
    if (name == errorEvent) {
        handler.onError(ToolTestCodec::decodeError(data));
        return true;
    }
    return false;
}

bool deliver(ZovavuTailscalePingHandler& handler, const QString& name, const QJsonObject& data)
{
    if (name == pingResultEvent) {
        handler.onPingResult(decodePingResult(data));
        // A result does not end the stream, so the caller keeps listening and a later result
        // reaches the same handler.
        return false;
    }
    if (name == pingErrorEvent) {
        handler.onError(ToolTestCodec::decodeError(data));
        return true;
    }
    return false;
}

} // namespace kelvra::TailscaleCodec

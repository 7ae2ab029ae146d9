/*
 * Converts the daemon's JSON replies into the engine's status, ping and error values. Missing or
 * wrongly typed members become empty texts, false or zero, so a partial reply still gives a usable
 * record. A status reply is flattened into a list of members with their user IDs, sorted once, and
 * then divided among the users it names. The functions keep no state between calls.
 */
#include "Library/engine/ZovavuTailscaleDaemonJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kelvra::ZovavuTailscaleDaemonJson {
namespace {

constexpr qsizetype kMaxErrorCharacters = 300;

QString text(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }
bool flag(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toBool(); }

QStringList texts(const QJsonObject& object, const char* key)
{
    QStringList list;
    for (const QJsonValue& value : object.value(QLatin1String(key)).toArray()) {
        // Entries of other types are left out, because converting them would put empty texts in
        // the list.
        if (value.isString()) {
            list.append(value.toString());
        }
    }
    return list;
}

// Go writes times in RFC 3339 with up to nine fraction digits; the zero time is year 1.
qint64 unixSeconds(const QJsonObject& object, const char* key)
{
    static const QRegularExpression fraction(QStringLiteral("\\.\\d+"));
    QString value = text(object, key);
    // Only whole seconds are kept, so the fraction can go before parsing: "10:20:30.123456789Z" is
    // read as "10:20:30Z".
    value.remove(fraction);
    const QDateTime time = QDateTime::fromString(value, Qt::ISODate);
    if (!time.isValid()) {
        return 0;
    }
    // The zero time lies far before 1970 and would give -62135596800; it is raised to 0, the same
    // value as a missing time.
    return std::max<qint64>(0, time.toSecsSinceEpoch());
}

ZovavuTailscalePeer peer(const QJsonObject& object)
{
    ZovavuTailscalePeer peer;
    peer.stableID = text(object, "ID");
    peer.hostName = text(object, "HostName");
    peer.dnsName = text(object, "DNSName");
    peer.os = text(object, "OS");
    peer.tailscaleIPs = texts(object, "TailscaleIPs");
    peer.sshHostKeys = texts(object, "sshHostKeys");
    peer.online = flag(object, "Online");
    peer.exitNode = flag(object, "ExitNode");
    peer.exitNodeOption = flag(object, "ExitNodeOption");
    peer.shareeNode = flag(object, "ShareeNode");
    peer.expired = flag(object, "Expired");
    peer.active = flag(object, "Active");
    peer.rxBytes = object.value(QLatin1String("RxBytes")).toInteger();
    peer.txBytes = object.value(QLatin1String("TxBytes")).toInteger();
    peer.keyExpiry = unixSeconds(object, "KeyExpiry");
    peer.lastSeen = unixSeconds(object, "LastSeen");
    return peer;
}

} // namespace

// Only the tag and the state are filled in; without nodes or groups, an address lookup in this
// record finds nothing.
ZovavuTailscaleEndpointStatus noState(const QString& endpointTag)
{
    ZovavuTailscaleEndpointStatus status;
    status.endpointTag = endpointTag;
    status.backendState = ZovavuTailscaleBackendState::fromText(QStringLiteral("NoState"));
    return status;
}

ZovavuTailscaleEndpointStatus endpointStatus(const QString& endpointTag, const QJsonObject& status)
{
    ZovavuTailscaleEndpointStatus endpoint;
    endpoint.endpointTag = endpointTag;
    endpoint.backendState = ZovavuTailscaleBackendState::fromText(text(status, "BackendState"));
    endpoint.authURL = text(status, "AuthURL");
    endpoint.magicDNSSuffix = text(status, "MagicDNSSuffix");
    endpoint.networkName = text(status.value(QLatin1String("CurrentTailnet")).toObject(), "Name");

    // (user ID, peer) of Self and of every Peer value.
    QList<std::pair<qint64, ZovavuTailscalePeer>> members;
    const QJsonValue self = status.value(QLatin1String("Self"));
    // Without a Self object the optional stays unset, which differs from a node with empty fields.
    if (self.isObject()) {
        endpoint.self_ = peer(self.toObject());
        members.append({ self.toObject().value(QLatin1String("UserID")).toInteger(), *endpoint.self_ });
    }
    const QJsonObject peers = status.value(QLatin1String("Peer")).toObject();
    for (auto it = peers.begin(); it != peers.end(); ++it) {
        if (!it.value().isObject()) {
            continue;
        }
        const ZovavuTailscalePeer member = peer(it.value().toObject());
        // Should several peers carry the flag, the first in the object's key order wins. The
        // machine's own node is not considered.
        if (member.exitNode && !endpoint.exitNode) {
            endpoint.exitNode = member;
        }
        members.append({ it.value().toObject().value(QLatin1String("UserID")).toInteger(), member });
    }
    // Sorting before the split gives every group its peers in DNS name order without a sort of its
    // own.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.second.dnsName < b.second.dnsName; });

    const QJsonObject users = status.value(QLatin1String("User")).toObject();
    for (auto it = users.begin(); it != users.end(); ++it) {
        const QJsonObject user = it.value().toObject();
        ZovavuTailscaleUserGroup group;
        // The key of the entry stands in for a missing ID: "42": {} gives user 42, and a key that
        // is not a number gives 0.
        group.userID = user.contains(QLatin1String("ID")) ? user.value(QLatin1String("ID")).toInteger() : it.key().toLongLong();
        group.loginName = text(user, "LoginName");
        group.displayName = text(user, "DisplayName");
        group.profilePicURL = text(user, "ProfilePicURL");
        for (const auto& [userID, member] : std::as_const(members)) {
            // A member whose user is not listed ends up in no group, though it can still be the
            // exit node set above.
            if (userID == group.userID) {
                group.peers.append(member);
            }
        }
        endpoint.userGroups.append(group);
    }
    std::stable_sort(endpoint.userGroups.begin(), endpoint.userGroups.end(),
        [](const ZovavuTailscaleUserGroup& a, const ZovavuTailscaleUserGroup& b) { return a.loginName < b.loginName; });
    return endpoint;
}

ZovavuTailscalePingResult pingResult(const QJsonObject& reply)
{
    ZovavuTailscalePingResult result;
    const double seconds = reply.value(QLatin1String("LatencySeconds")).toDouble();
    // Seconds become milliseconds, so 0.0125 gives 12.5; a missing value gives 0.
    result.latencyMs = std::isfinite(seconds) ? seconds * 1000 : 0;
    result.endpoint = text(reply, "Endpoint");
    // Directness is derived: a reply that names an endpoint counts as direct, one without counts
    // as not direct.
    result.isDirect = !result.endpoint.isEmpty();
    result.derpRegionCode = text(reply, "DERPRegionCode");
    result.error = text(reply, "Err");
    return result;
}

QString errorText(int status, const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // The "error" text of a JSON object is preferred, then the trimmed raw body. So
    // {"error":"denied"} gives "denied", while an object without that text is shown whole.
    QString message = document.isObject() && document.object().value(QLatin1String("error")).isString()
        ? document.object().value(QLatin1String("error")).toString()
        : QString::fromUtf8(body).trimmed();
    if (message.isEmpty()) {
        message = QStringLiteral("tailscaled answered HTTP %1.").arg(status);
    }
    // The cut comes before the hint is added, so a long message cannot push the hint out; a 403
    // text may therefore exceed the limit.
    message = message.left(kMaxErrorCharacters);
    if (status == 403) {
        message += QStringLiteral(" (tailscaled allows this only to root or to its operator user: see \"tailscale set --operator\".)");
    }
    return message;
}

} // namespace kelvra::ZovavuTailscaleDaemonJson

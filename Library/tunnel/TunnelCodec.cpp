/*
 * Turns the tunnel's value types into JSON and back, with one encoder and one decoder per type
 * that must agree on the member names. Small typed readers at the top fetch each member and supply
 * its default, and the larger functions build on them: groups decode their items, and connection
 * events decode their connections. An optional value travels as null when it is unset, so the
 * receiver can tell "not known" from zero or an empty text. No state is kept between calls, and
 * nothing here throws by itself on odd input.
 */
#include "Library/tunnel/TunnelCodec.h"

#include "Library/core/KelvraRawValueTable.h"

namespace kelvra::TunnelCodec {
namespace {

qint64 integer(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toInteger(); }
QString text(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }
bool flag(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toBool(); }

// A default QJsonValue is null, so the key stays in the object even when there is no value.
QJsonValue optionalText(const std::optional<QString>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
std::optional<QString> optionalText(const QJsonObject& o, const char* key)
{
    const QJsonValue value = o.value(QLatin1String(key));
    // Only a JSON text counts as present. Null and a missing key both give none, while an empty
    // text stays a present value.
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}
QJsonValue optionalInteger(const std::optional<qint64>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
std::optional<qint64> optionalInteger(const QJsonObject& o, const char* key)
{
    const QJsonValue value = o.value(QLatin1String(key));
    // isDouble is true of every JSON number, whole ones included, so this test separates numbers
    // from null, missing and other types.
    return value.isDouble() ? std::optional<qint64>(value.toInteger()) : std::nullopt;
}
std::optional<quint64> optionalUnsigned(const QJsonObject& o, const char* key)
{
    const auto value = optionalInteger(o, key);
    // A negative number becomes none, because the cast would turn -1 into 2^64 - 1.
    return value && *value >= 0 ? std::optional<quint64>(quint64(*value)) : std::nullopt;
}
// JSON values hold signed 64-bit integers, so values up to 2^63 - 1 survive the trip. A larger one
// would turn negative here and be read back as none by the decoder above.
QJsonValue optionalUnsigned(const std::optional<quint64>& value) { return value ? QJsonValue(qint64(*value)) : QJsonValue(); }

QJsonArray texts(const QStringList& list) { return QJsonArray::fromStringList(list); }
QStringList texts(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& item : value.toArray()) {
        // An element that is not a text is kept as an empty text, so the list has as many entries
        // as the array.
        list.append(item.toString());
    }
    return list;
}

QJsonObject encodeItem(const ZovavuOutboundGroupItem& item)
{
    return { { "tag", item.tag }, { "type", item.type }, { "urlTestTime", item.urlTestTime }, { "urlTestDelay", item.urlTestDelay } };
}

ZovavuOutboundGroupItem decodeItem(const QJsonObject& o)
{
    // The values fill the struct by position, so their order must follow the declaration of its
    // members; swapping two of the same type would still compile. The qint32 cast is explicit
    // because braces refuse a narrowing conversion.
    return { text(o, "tag"), text(o, "type"), integer(o, "urlTestTime"), qint32(integer(o, "urlTestDelay")) };
}

QJsonObject encodeConnection(const ZovavuConnection& c)
{
    return { { "id", c.id }, { "inbound", c.inbound }, { "inboundType", c.inboundType }, { "ipVersion", c.ipVersion },
        { "network", c.network }, { "source", c.source }, { "destination", c.destination }, { "domain", c.domain },
        { "displayDestination", c.displayDestination }, { "protocol", c.protocol }, { "user", c.user },
        { "fromOutbound", c.fromOutbound }, { "createdAt", c.createdAt }, { "closedAt", c.closedAt }, { "uplink", c.uplink },
        { "downlink", c.downlink }, { "uplinkTotal", c.uplinkTotal }, { "downlinkTotal", c.downlinkTotal }, { "rule", c.rule },
        { "outbound", c.outbound }, { "outboundType", c.outboundType }, { "chain", texts(c.chain) } };
}

ZovavuConnection decodeConnection(const QJsonObject& o)
{
    // Filled member by member, unlike the brace forms elsewhere, so the result does not depend on
    // the order in which the struct declares its members. A member added to the struct has to be
    // added here and in encodeConnection, or it is silently lost on the way.
    ZovavuConnection c;
    c.id = text(o, "id");
    c.inbound = text(o, "inbound");
    c.inboundType = text(o, "inboundType");
    c.ipVersion = qint32(integer(o, "ipVersion"));
    c.network = text(o, "network");
    c.source = text(o, "source");
    c.destination = text(o, "destination");
    c.domain = text(o, "domain");
    c.displayDestination = text(o, "displayDestination");
    c.protocol = text(o, "protocol");
    c.user = text(o, "user");
    c.fromOutbound = text(o, "fromOutbound");
    c.createdAt = integer(o, "createdAt");
    c.closedAt = integer(o, "closedAt");
    c.uplink = integer(o, "uplink");
    c.downlink = integer(o, "downlink");
    c.uplinkTotal = integer(o, "uplinkTotal");
    c.downlinkTotal = integer(o, "downlinkTotal");
    c.rule = text(o, "rule");
    c.outbound = text(o, "outbound");
    c.outboundType = text(o, "outboundType");
    c.chain = texts(o.value(QLatin1String("chain")));
    return c;
}

// Both directions of the name lookup, commandName and commandFromName, use this one table, so they
// cannot drift apart. The texts are what the peer sees, so renaming one breaks the match with a
// peer that still uses the old name. A new command needs its own row and a higher row count.
constexpr KelvraRawValueTable<ZovavuCommand, 6> kCommands { {
    std::pair { ZovavuCommand::status, "status" },
    std::pair { ZovavuCommand::groups, "groups" },
    std::pair { ZovavuCommand::log, "log" },
    std::pair { ZovavuCommand::clashMode, "clashMode" },
    std::pair { ZovavuCommand::connections, "connections" },
    std::pair { ZovavuCommand::outbounds, "outbounds" },
} };

} // namespace

QJsonObject encode(const ZovavuStatusMessage& v)
{
    return { { "memory", v.memory }, { "goroutines", v.goroutines }, { "connectionsIn", v.connectionsIn },
        { "connectionsOut", v.connectionsOut }, { "trafficAvailable", v.trafficAvailable }, { "uplink", v.uplink },
        { "downlink", v.downlink }, { "uplinkTotal", v.uplinkTotal }, { "downlinkTotal", v.downlinkTotal } };
}

ZovavuStatusMessage decodeStatus(const QJsonObject& o)
{
    // Positional again: the three counts after the memory figure are narrowed to 32 bits, while
    // the traffic figures stay 64-bit. The order has to be that of the struct, not that of the
    // keys in the encoder.
    return { integer(o, "memory"), qint32(integer(o, "goroutines")), qint32(integer(o, "connectionsIn")),
        qint32(integer(o, "connectionsOut")), flag(o, "trafficAvailable"), integer(o, "uplink"), integer(o, "downlink"),
        integer(o, "uplinkTotal"), integer(o, "downlinkTotal") };
}

QJsonArray encode(const QList<ZovavuOutboundGroup>& groups)
{
    QJsonArray array;
    for (const ZovavuOutboundGroup& group : groups) {
        // The items go through the item list overload of encode, chosen by argument type, so a
        // group carries its items nested and in their order.
        array.append(QJsonObject { { "tag", group.tag }, { "type", group.type }, { "selectable", group.selectable },
            { "selected", group.selected }, { "isExpand", group.isExpand }, { "items", encode(group.items) } });
    }
    return array;
}

QList<ZovavuOutboundGroup> decodeGroups(const QJsonArray& array)
{
    QList<ZovavuOutboundGroup> groups;
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        // A missing "items" member gives an empty array and so a group without items, not a
        // failure.
        groups.append({ text(o, "tag"), text(o, "type"), flag(o, "selectable"), text(o, "selected"), flag(o, "isExpand"),
            decodeItems(o.value(QLatin1String("items")).toArray()) });
    }
    return groups;
}

QJsonArray encode(const QList<ZovavuOutboundGroupItem>& items)
{
    QJsonArray array;
    for (const ZovavuOutboundGroupItem& item : items) {
        array.append(encodeItem(item));
    }
    return array;
}

QList<ZovavuOutboundGroupItem> decodeItems(const QJsonArray& array)
{
    QList<ZovavuOutboundGroupItem> items;
    for (const QJsonValue& value : array) {
        // An element that is not an object turns into an empty one, which decodes to an item with
        // empty texts and zeros. It is not dropped, so the indexes still line up with the array
        // sent.
        items.append(decodeItem(value.toObject()));
    }
    return items;
}

QJsonArray encode(const QList<ZovavuLogEntry>& entries)
{
    QJsonArray array;
    for (const ZovavuLogEntry& entry : entries) {
        array.append(QJsonObject { { "level", entry.level }, { "message", entry.message } });
    }
    return array;
}

QList<ZovavuLogEntry> decodeLogs(const QJsonArray& array)
{
    QList<ZovavuLogEntry> entries;
    for (const QJsonValue& value : array) {
        const QJsonObject o = value.toObject();
        // The level passes through as a plain number, with no check that it names a known level.
        entries.append({ int(integer(o, "level")), text(o, "message") });
    }
    return entries;
}

QJsonObject encode(const ZovavuConnectionEvents& events)
{
    QJsonArray connections;
    for (const ZovavuConnection& connection : events.connections) {
        connections.append(encodeConnection(connection));
    }
    // Closed connections are listed by ID alone, apart from the full records in "connections".
    return { { "reset", events.reset }, { "connections", connections }, { "closedIDs", texts(events.closedIDs) } };
}

ZovavuConnectionEvents decodeConnectionEvents(const QJsonObject& o)
{
    ZovavuConnectionEvents events;
    events.reset = flag(o, "reset");
    for (const QJsonValue& value : o.value(QLatin1String("connections")).toArray()) {
        events.connections.append(decodeConnection(value.toObject()));
    }
    events.closedIDs = texts(o.value(QLatin1String("closedIDs")));
    return events;
}

QJsonObject encode(const ZovavuSystemProxyStatus& value)
{
    return { { "available", value.available }, { "enabled", value.enabled } };
}

ZovavuSystemProxyStatus decodeSystemProxyStatus(const QJsonObject& o) { return { flag(o, "available"), flag(o, "enabled") }; }

QJsonObject encode(const QList<ZovavuDeprecatedNote>& notes)
{
    QJsonArray array;
    for (const ZovavuDeprecatedNote& note : notes) {
        array.append(QJsonObject { { "message", note.message }, { "migrationLink", note.migrationLink } });
    }
    // The list is wrapped under a key because a reply's result must be an object. The encoders for
    // groups, items and logs return bare arrays instead, which their callers have to place under a
    // key.
    return { { "notes", array } };
}

QList<ZovavuDeprecatedNote> decodeDeprecatedNotes(const QJsonObject& o)
{
    QList<ZovavuDeprecatedNote> notes;
    for (const QJsonValue& value : o.value(QLatin1String("notes")).toArray()) {
        const QJsonObject note = value.toObject();
        notes.append({ text(note, "message"), text(note, "migrationLink") });
    }
    return notes;
}

QString commandName(ZovavuCommand command) { return kCommands.rawValue(command); }

std::optional<ZovavuCommand> commandFromName(const QString& name) { return kCommands.fromRawValue(name); }

QJsonObject encode(const KelvraLatencyProbeRequest& v)
{
    return { { "regionID", v.regionID }, { "regionName", v.regionName }, { "host", v.host }, { "port", v.port },
        { "timeoutMs", v.timeoutMs }, { "batchID", v.batchID }, { "probeID", v.probeID },
        { "measurementGeneration", v.measurementGeneration } };
}

KelvraLatencyProbeRequest decodeProbeRequest(const QJsonObject& o)
{
    // Port and time-out come through as they were sent, or as 0 when missing; no range is applied
    // at this step.
    return { text(o, "regionID"), text(o, "regionName"), text(o, "host"), integer(o, "port"), integer(o, "timeoutMs"),
        text(o, "batchID"), text(o, "probeID"), text(o, "measurementGeneration") };
}

QJsonObject encode(const KelvraLatencyProbeResponse& v)
{
    QJsonArray events;
    // The events are pairs and travel as an array of objects, not as one object keyed by state:
    // that would sort the names and merge a state that occurs twice.
    for (const auto& [name, time] : v.stateEvents) {
        events.append(QJsonObject { { "state", name }, { "time", qint64(time) } });
    }
    return { { "succeeded", v.succeeded }, { "startNs", qint64(v.startNs) }, { "connectionStartNs", optionalUnsigned(v.connectionStartNs) },
        { "alternativeEndNs", optionalUnsigned(v.alternativeEndNs) }, { "endNs", optionalUnsigned(v.endNs) },
        { "stateEvents", events }, { "latencyMs", optionalInteger(v.latencyMs) }, { "pathInterfaceType", v.pathInterfaceType },
        { "pathInterfaceName", v.pathInterfaceName }, { "localEndpoint", optionalText(v.localEndpoint) },
        { "actualRemote", optionalText(v.actualRemote) }, { "resolvedAddresses", texts(v.resolvedAddresses) },
        { "pathUsesVPN", v.pathUsesVPN }, { "reason", optionalText(v.reason) }, { "batchID", v.batchID }, { "probeID", v.probeID },
        { "measurementGeneration", v.measurementGeneration } };
}

KelvraLatencyProbeResponse decodeProbeResponse(const QJsonObject& o)
{
    KelvraLatencyProbeResponse v;
    v.succeeded = flag(o, "succeeded");
    // Clamped before the cast to unsigned: -5 becomes 0, where a bare cast would give
    // 18446744073709551611. The start time is not optional, so a bad value has to become a number
    // and not none.
    v.startNs = quint64(std::max<qint64>(0, integer(o, "startNs")));
    // The later times stay none when they are null, missing or negative, so a step that was never
    // reached is not taken for one at time 0.
    v.connectionStartNs = optionalUnsigned(o, "connectionStartNs");
    v.alternativeEndNs = optionalUnsigned(o, "alternativeEndNs");
    v.endNs = optionalUnsigned(o, "endNs");
    for (const QJsonValue& value : o.value(QLatin1String("stateEvents")).toArray()) {
        const QJsonObject event = value.toObject();
        v.stateEvents.append({ text(event, "state"), quint64(std::max<qint64>(0, integer(event, "time"))) });
    }
    // Signed, so unlike the times above a negative number is kept.
    v.latencyMs = optionalInteger(o, "latencyMs");
    v.pathInterfaceType = text(o, "pathInterfaceType");
    v.pathInterfaceName = text(o, "pathInterfaceName");
    v.localEndpoint = optionalText(o, "localEndpoint");
    v.actualRemote = optionalText(o, "actualRemote");
    v.resolvedAddresses = texts(o.value(QLatin1String("resolvedAddresses")));
    v.pathUsesVPN = flag(o, "pathUsesVPN");
    v.reason = optionalText(o, "reason");
    v.batchID = text(o, "batchID");
    v.probeID = text(o, "probeID");
    v.measurementGeneration = text(o, "measurementGeneration");
    return v;
}

QJsonObject encode(const KelvraAppFilterStatus& v)
{
    // The marker and the two hashes may be null, but the reason is a plain text here, unlike the
    // optional reason of a probe response.
    return { { "loadedRulesMarker", optionalText(v.loadedRulesMarker) }, { "loadedSnapshotSHA256", optionalText(v.loadedSnapshotSHA256) },
        { "enforcedSnapshotSHA256", optionalText(v.enforcedSnapshotSHA256) }, { "enforcing", v.enforcing }, { "reason", v.reason },
        { "connectionsChecked", v.connectionsChecked }, { "matchedRule", v.matchedRule }, { "notAttributed", v.notAttributed },
        { "furtherLimitCount", v.furtherLimitCount }, { "engine", v.engine } };
}

KelvraAppFilterStatus decodeAppFilterStatus(const QJsonObject& o)
{
    // Ten values by position: three optional texts, a flag, a text, four counts and a text. Two
    // exchanged neighbours of the same type would compile unnoticed, so check the order against
    // the struct when changing it.
    return { optionalText(o, "loadedRulesMarker"), optionalText(o, "loadedSnapshotSHA256"), optionalText(o, "enforcedSnapshotSHA256"),
        flag(o, "enforcing"), text(o, "reason"), integer(o, "connectionsChecked"), integer(o, "matchedRule"),
        integer(o, "notAttributed"), integer(o, "furtherLimitCount"), text(o, "engine") };
}

} // namespace kelvra::TunnelCodec

/*
 * Copies engine reports into records, tests records against a search text, and writes and reads
 * them as JSON. convert() drops the resolver's entries and passes the rest through from();
 * matches() splits the search into terms and hands each to termMatches(). toJson() and fromJson()
 * must agree on key names and value types, because the reading helpers are strict and throw
 * invalidRecord with the offending key. Equality and hash rest on the same reduced set of fields
 * and have to change together.
 */
#include "ApplicationLibrary/engine/Connection.h"

#include "ApplicationLibrary/engine/ConnectionErrors.h"

#include <QHashFunctions>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvra {

namespace {

QDateTime fromMilliseconds(qint64 milliseconds) { return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC); }

double seconds(const QDateTime& time) { return double(time.toMSecsSinceEpoch()) / 1000.0; }

// The product may fall just under the whole millisecond, so it is rounded; cutting it off could
// lose 1 ms on a round trip through toJson().
QDateTime fromSeconds(double seconds) { return fromMilliseconds(qint64(std::llround(seconds * 1000.0))); }

QString nfc(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

// Containment as the search means it: an empty value is contained in nothing.
bool contains(const QString& field, const QString& value) { return !value.isEmpty() && nfc(field).contains(value); }

// Only the field is normalised here, as matches() has already done it for the search. Unlike in
// contains(), an empty value does match an empty field.
bool equals(const QString& field, const QString& value) { return nfc(field) == value; }

// `term` already in normal form C.
bool termMatches(const Connection& connection, const QString& term)
{
    // Exactly one colon makes a key and a value. "a:b:c" has two and is searched whole as plain
    // text, while "host:443" has one, so "host" is taken for a key and the term fails.
    const QStringList parts = term.split(QLatin1Char(':'));
    if (parts.size() != 2) {
        return contains(connection.destination, term) || contains(connection.domain, term);
    }
    const QString& key = parts[0];
    const QString& value = parts[1];
    if (key == QLatin1String("network")) {
        return equals(connection.network, value);
    }
    if (key == QLatin1String("inbound")) {
        return contains(connection.inbound, value);
    }
    if (key == QLatin1String("inbound.type")) {
        return equals(connection.inboundType, value);
    }
    if (key == QLatin1String("source")) {
        return contains(connection.source, value);
    }
    if (key == QLatin1String("destination")) {
        return contains(connection.destination, value);
    }
    return false;
}

// ---- Keyed form ----

using Json = nlohmann::json;

const Json& member(const Json& document, const char* key)
{
    // Uses find(), since operator[] on a const document has undefined behaviour for a missing key.
    const auto found = document.find(key);
    if (found == document.end()) {
        throw ConnectionErrors::invalidRecord(QString::fromLatin1(key));
    }
    return *found;
}

QString text(const Json& document, const char* key)
{
    const Json& value = member(document, key);
    if (!value.is_string()) {
        throw ConnectionErrors::invalidRecord(QString::fromLatin1(key));
    }
    return QString::fromStdString(value.get<std::string>());
}

template <typename Integer>
Integer integer(const Json& document, const char* key)
{
    const Json& value = member(document, key);
    // Unsigned values are compared as unsigned first: 9223372036854775808 read as int64_t would
    // turn negative and pass the range tests for qint64. A number written with a fraction, even
    // 1.0, is held as floating point and refused.
    const bool fits = value.is_number_integer()
        && (!value.is_number_unsigned() || value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<Integer>::max()))
        && value.get<std::int64_t>() >= std::numeric_limits<Integer>::min()
        && value.get<std::int64_t>() <= std::numeric_limits<Integer>::max();
    if (!fits) {
        throw ConnectionErrors::invalidRecord(QString::fromLatin1(key));
    }
    return static_cast<Integer>(value.get<std::int64_t>());
}

QDateTime time(const Json& document, const char* key)
{
    const Json& value = member(document, key);
    if (!value.is_number() || !std::isfinite(value.get<double>())) {
        throw ConnectionErrors::invalidRecord(QString::fromLatin1(key));
    }
    return fromSeconds(value.get<double>());
}

QStringList texts(const Json& document, const char* key)
{
    const Json& value = member(document, key);
    if (!value.is_array()) {
        throw ConnectionErrors::invalidRecord(QString::fromLatin1(key));
    }
    QStringList list;
    for (const Json& entry : value) {
        // One entry of another type rejects the whole record, under the key of the list.
        if (!entry.is_string()) {
            throw ConnectionErrors::invalidRecord(QString::fromLatin1(key));
        }
        list.append(QString::fromStdString(entry.get<std::string>()));
    }
    return list;
}

} // namespace

Connection Connection::from(const ZovavuConnection& connection)
{
    Connection record;
    record.id = connection.id;
    record.inbound = connection.inbound;
    record.inboundType = connection.inboundType;
    record.ipVersion = connection.ipVersion;
    record.network = connection.network;
    record.source = connection.source;
    record.destination = connection.destination;
    record.domain = connection.domain;
    record.displayDestination = connection.displayDestination;
    record.protocolName = connection.protocol;
    record.user = connection.user;
    record.fromOutbound = connection.fromOutbound;
    record.createdAt = fromMilliseconds(connection.createdAt);
    // Without this test a closing time of 0 would make an open connection look closed in 1970.
    if (connection.closedAt > 0) {
        record.closedAt = fromMilliseconds(connection.closedAt);
    }
    record.upload = connection.uplink;
    record.download = connection.downlink;
    record.uploadTotal = connection.uplinkTotal;
    record.downloadTotal = connection.downlinkTotal;
    record.rule = connection.rule;
    record.outbound = connection.outbound;
    record.outboundType = connection.outboundType;
    record.chain = connection.chain;
    return record;
}

QList<Connection> Connection::convert(const QList<ZovavuConnection>& connections)
{
    QList<Connection> records;
    records.reserve(connections.size());
    for (const ZovavuConnection& connection : connections) {
        // Only the engine's own resolver outbound; a user's outbound named "DNS" stays.
        if (connection.outboundType != QLatin1String("dns")) {
            records.append(from(connection));
        }
    }
    return records;
}

bool Connection::matches(const QString& search) const
{
    // Normalised once for all terms. An empty search still splits into one empty term, so it
    // matches no record rather than every one.
    const QStringList terms = nfc(search).split(QLatin1Char(' '));
    return std::all_of(terms.cbegin(), terms.cend(), [this](const QString& term) { return termMatches(*this, term); });
}

QByteArray Connection::toJson() const
{
    // ordered_json writes the keys in the order they are set; the plain json type would sort them
    // by name.
    nlohmann::ordered_json document;
    const auto put = [&document](const char* key, const QString& value) { document[key] = value.toStdString(); };
    put("id", id);
    put("inbound", inbound);
    put("inboundType", inboundType);
    document["ipVersion"] = ipVersion;
    put("network", network);
    put("source", source);
    put("destination", destination);
    put("domain", domain);
    put("displayDestination", displayDestination);
    put("protocolName", protocolName);
    put("user", user);
    put("fromOutbound", fromOutbound);
    document["createdAt"] = seconds(createdAt);
    // The key is left out rather than written as null, which time() would refuse.
    if (closedAt) {
        document["closedAt"] = seconds(*closedAt);
    }
    document["upload"] = upload;
    document["download"] = download;
    document["uploadTotal"] = uploadTotal;
    document["downloadTotal"] = downloadTotal;
    put("rule", rule);
    put("outbound", outbound);
    put("outboundType", outboundType);
    // Made an array explicitly: a default value is null, so an empty chain would be written as
    // null and then refused by texts().
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const QString& entry : chain) {
        entries.push_back(entry.toStdString());
    }
    document["chain"] = std::move(entries);
    return QByteArray::fromStdString(document.dump());
}

Connection Connection::fromJson(const QByteArray& json)
{
    // With exceptions turned off, malformed text comes back as a discarded value, so callers get
    // the same invalidRecord as for a document that is not an object.
    const Json document = Json::parse(json.toStdString(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        throw ConnectionErrors::invalidRecord(QStringLiteral("(document)"));
    }
    Connection record;
    record.id = text(document, "id");
    record.inbound = text(document, "inbound");
    record.inboundType = text(document, "inboundType");
    record.ipVersion = integer<qint32>(document, "ipVersion");
    record.network = text(document, "network");
    record.source = text(document, "source");
    record.destination = text(document, "destination");
    record.domain = text(document, "domain");
    record.displayDestination = text(document, "displayDestination");
    record.protocolName = text(document, "protocolName");
    record.user = text(document, "user");
    record.fromOutbound = text(document, "fromOutbound");
    record.createdAt = time(document, "createdAt");
    // Presence alone decides between closed and active; a closedAt that is not a number still
    // throws.
    if (document.contains("closedAt")) {
        record.closedAt = time(document, "closedAt");
    }
    record.upload = integer<qint64>(document, "upload");
    record.download = integer<qint64>(document, "download");
    record.uploadTotal = integer<qint64>(document, "uploadTotal");
    record.downloadTotal = integer<qint64>(document, "downloadTotal");
    record.rule = text(document, "rule");
    record.outbound = text(document, "outbound");
    record.outboundType = text(document, "outboundType");
    record.chain = texts(document, "chain");
    return record;
}

// Two records that differ only in another field, such as the rule, count as equal, so a comparison
// does not notice that change.
bool Connection::operator==(const Connection& other) const
{
    return id == other.id && upload == other.upload && download == other.download && uploadTotal == other.uploadTotal
        && downloadTotal == other.downloadTotal && closedAt == other.closedAt;
}

// May use no field that operator== leaves out, or equal records could hash differently. The
// closing time goes in as milliseconds since 1970, so the same instant in two time zones gives one
// hash.
size_t qHash(const Connection& connection, size_t seed)
{
    size_t hash = qHashMulti(seed, connection.id, connection.upload, connection.download, connection.uploadTotal,
        connection.downloadTotal, connection.closedAt.has_value());
    if (connection.closedAt) {
        hash = qHashMulti(hash, connection.closedAt->toMSecsSinceEpoch());
    }
    return hash;
}

} // namespace kelvra

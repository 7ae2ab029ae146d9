#pragma once
// One connection of the running engine, open or closed, as the connection pages show it:
// made from the engine's connection report (DNS connections are left out by the list), with
// the search the connections page filters by, and a keyed JSON form with every field.
//
// Two records are equal when the same connection has the same traffic counters and the same
// closing time: a report that changes nothing a row shows is no change of the list.

#include "Library/engine/ZovavuConnection.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvra {

struct Connection {
    QString id;
    QString inbound;
    QString inboundType;
    qint32 ipVersion = 0;
    QString network;
    QString source;
    QString destination;
    QString domain;
    QString displayDestination;
    QString protocolName;
    QString user;
    QString fromOutbound;
    QDateTime createdAt;                // UTC, millisecond precision
    std::optional<QDateTime> closedAt;  // absent while active
    qint64 upload = 0;                  // bytes per second
    qint64 download = 0;
    qint64 uploadTotal = 0;             // bytes so far
    qint64 downloadTotal = 0;
    QString rule;
    QString outbound;
    QString outboundType;
    QStringList chain;

    // The record of an engine report; a closing time of 0 or below means still open.
    static Connection from(const ZovavuConnection& connection);
    // The records of one update in its order, without connections of the "dns" outbound.
    static QList<Connection> convert(const QList<ZovavuConnection>& connections);

    bool isActive() const { return !closedAt.has_value(); }

    // Whether every space-separated term of `search` holds for the record: "key:value" for
    // the keys network (equal), inbound (contains), inbound.type (equal), source and
    // destination (contain), any other key fails; a term without exactly one colon must be
    // contained in the destination or the domain. Case-sensitive; text is compared in
    // Unicode normal form C; an empty term (two spaces, a leading or trailing one) is
    // contained nowhere.
    bool matches(const QString& search) const;

    // Compact JSON with the 22 fields in declaration order; times as seconds since 1970 with
    // their milliseconds, "closedAt" left out while active.
    QByteArray toJson() const;
    // The record of such a document; throws connectionRecordError when a required key is
    // missing or of another type, or the text is not a JSON object.
    static Connection fromJson(const QByteArray& json);

    bool operator==(const Connection& other) const;
};

size_t qHash(const Connection& connection, size_t seed = 0);

} // namespace kelvra

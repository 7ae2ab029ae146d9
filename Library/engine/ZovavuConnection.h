#pragma once
// The engine's connection records and the events of its connections stream. This engine
// carries no traffic, so it never reports a connection; the stream still opens with a
// reset event so that subscribers can tell "no connections" from "not yet known".

#include <QList>
#include <QString>
#include <QStringList>

namespace kelvra {

struct ZovavuConnection {
    QString id;
    QString inbound;
    QString inboundType;
    qint32 ipVersion = 0;
    QString network;
    QString source;
    QString destination;
    QString domain;
    QString displayDestination;
    QString protocol;
    QString user;
    QString fromOutbound;
    qint64 createdAt = 0; // milliseconds since 1970
    qint64 closedAt = 0;  // 0 while active
    qint64 uplink = 0;
    qint64 downlink = 0;
    qint64 uplinkTotal = 0;
    qint64 downlinkTotal = 0;
    QString rule;
    QString outbound;
    QString outboundType;
    QStringList chain;

    bool operator==(const ZovavuConnection&) const = default;
};

// One message of the connections stream: with `reset` the list replaces everything the
// subscriber knew; otherwise it holds connections that are new or changed.
struct ZovavuConnectionEvents {
    bool reset = false;
    QList<ZovavuConnection> connections;
    QStringList closedIDs;

    bool operator==(const ZovavuConnectionEvents&) const = default;

    // The list a subscriber holds after these events: a reset starts from nothing, a
    // connection already known is replaced in place, a new one is appended, closed ones go.
    QList<ZovavuConnection> appliedTo(QList<ZovavuConnection> list) const;
};

} // namespace kelvra

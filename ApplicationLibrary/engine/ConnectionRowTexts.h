#pragma once
// What one row of the connections page says about a connection: the headline (network and
// destination), the state word, and the three columns of the second line, which show the
// speeds and totals of an active connection, and the totals, start time and lifetime of a
// closed one.

#include "ApplicationLibrary/engine/Connection.h"

#include <QDateTime>
#include <QString>

namespace kelvra {

struct ConnectionRowTexts {
    QString headline;
    QString state;
    bool active = true;
    QString columnA1;
    QString columnA2;
    QString columnB1;
    QString columnB2;
    QString columnC1;
    QString columnC2;

    static ConnectionRowTexts of(const Connection& connection);
    // The network in capitals and the destination as shown ("TCP example.com:443").
    static QString headlineOf(const Connection& connection);
    // "HH:mm:ss" of `time` in the local time zone.
    static QString clock(const QDateTime& time);
    // The chain from the final outbound back to the first, joined by "/".
    static QString reversedChain(const QStringList& chain);

    bool operator==(const ConnectionRowTexts&) const = default;
};

} // namespace kelvra

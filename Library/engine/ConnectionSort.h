/*
 * Defines the sort keys, a list of them in declaration order and an English name for each.
 */
#pragma once
// The order of the engine's connections stream.

#include <QList>
#include <QString>

namespace kelvra {

enum class ConnectionSort { byDate = 0, byTraffic = 1, byTrafficTotal = 2 };

inline QList<ConnectionSort> allConnectionSorts()
{
    // A new enumerator has to be added here by hand, or callers of this list won't see it.
    return { ConnectionSort::byDate, ConnectionSort::byTraffic, ConnectionSort::byTrafficTotal };
}

inline QString connectionSortName(ConnectionSort sort)
{
    switch (sort) {
    case ConnectionSort::byDate:
        return QStringLiteral("Date");
    case ConnectionSort::byTraffic:
        return QStringLiteral("Traffic");
    case ConnectionSort::byTrafficTotal:
        return QStringLiteral("Traffic Total");
    }
    return {};
}

} // namespace kelvra

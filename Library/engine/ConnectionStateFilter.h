/*
 * Defines the filter's three states, a list of them in declaration order and an English name for
 * each.
 */
#pragma once
// Which connections the engine's connections stream reports.

#include <QList>
#include <QString>

namespace kelvra {

enum class ConnectionStateFilter { all = 0, active = 1, closed = 2 };

inline QList<ConnectionStateFilter> allConnectionStateFilters()
{
    return { ConnectionStateFilter::all, ConnectionStateFilter::active, ConnectionStateFilter::closed };
}

inline QString connectionStateFilterName(ConnectionStateFilter filter)
{
    switch (filter) {
    case ConnectionStateFilter::all:
        return QStringLiteral("All");
    case ConnectionStateFilter::active:
        return QStringLiteral("Active");
    case ConnectionStateFilter::closed:
        return QStringLiteral("Closed");
    }
    // Reached only by a value outside the enumerators, such as one cast from 3; the name is then a
    // null string.
    return {};
}

} // namespace kelvra

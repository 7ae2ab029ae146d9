/*
 * Folds one message of the connections stream into the list a subscriber already holds, matching
 * records by id.
 */
#include "Library/engine/ZovavuConnection.h"

#include <algorithm>

namespace kelvra {

QList<ZovavuConnection> ZovavuConnectionEvents::appliedTo(QList<ZovavuConnection> list) const
{
    if (reset) {
        list.clear();
    }
    for (const ZovavuConnection& connection : connections) {
        const auto existing = std::find_if(list.begin(), list.end(), [&](const ZovavuConnection& c) { return c.id == connection.id; });
        if (existing != list.end()) {
            *existing = connection;
        } else {
            list.append(connection);
        }
    }
    // Runs last, so a connection both listed and closed in the same message ends up gone.
    list.removeIf([this](const ZovavuConnection& c) { return closedIDs.contains(c.id); });
    return list;
}

} // namespace kelvra

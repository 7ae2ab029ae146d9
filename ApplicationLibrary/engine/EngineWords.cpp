/*
 * Looks up the words of the connections and groups pages by their English text, and lists them for
 * the language check.
 */
#include "ApplicationLibrary/engine/EngineWords.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"

namespace kelvra {

QString EngineWords::standard(const QString& english) { return KelvraBundleWords::standard(english); }

QStringList EngineWords::texts()
{
    // A word added to the class must be added here too, or a missing translation goes unnoticed.
    return { loading, emptyConnections, emptyGroups, search, state, sortBy, closeAllConnections, active, closed, close,
        connection, createdAt, closedAt, uplink, downlink, metadata, inbound, inboundType, ipVersion, network, source,
        destination, domain, protocol, user, fromOutbound, matchRule, outbound, outboundType, chain };
}

} // namespace kelvra

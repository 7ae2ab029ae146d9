#pragma once
// The English texts of the connections and groups pages, which are also the keys of their
// word tables (Localization/<language>.lproj/engine.json). They follow the system's
// language, as the engine's pages do. Engine names (filters, sorts, tags) are never looked up.

#include <QString>
#include <QStringList>

namespace kelvra {

class EngineWords {
public:
    EngineWords() = delete;

    static inline const QString loading = QStringLiteral("Loading...");
    static inline const QString emptyConnections = QStringLiteral("Empty connections");
    static inline const QString emptyGroups = QStringLiteral("Empty groups");
    static inline const QString search = QStringLiteral("Search");
    static inline const QString state = QStringLiteral("State");
    static inline const QString sortBy = QStringLiteral("Sort By");
    static inline const QString closeAllConnections = QStringLiteral("Close All Connections");
    static inline const QString active = QStringLiteral("Active");
    static inline const QString closed = QStringLiteral("Closed");
    static inline const QString close = QStringLiteral("Close");
    static inline const QString connection = QStringLiteral("Connection");
    static inline const QString createdAt = QStringLiteral("Created At");
    static inline const QString closedAt = QStringLiteral("Closed At");
    static inline const QString uplink = QStringLiteral("Uplink");
    static inline const QString downlink = QStringLiteral("Downlink");
    static inline const QString metadata = QStringLiteral("Metadata");
    static inline const QString inbound = QStringLiteral("Inbound");
    static inline const QString inboundType = QStringLiteral("Inbound Type");
    static inline const QString ipVersion = QStringLiteral("IP Version");
    static inline const QString network = QStringLiteral("Network");
    static inline const QString source = QStringLiteral("Source");
    static inline const QString destination = QStringLiteral("Destination");
    static inline const QString domain = QStringLiteral("Domain");
    static inline const QString protocol = QStringLiteral("Protocol");
    static inline const QString user = QStringLiteral("User");
    static inline const QString fromOutbound = QStringLiteral("From Outbound");
    static inline const QString matchRule = QStringLiteral("Match Rule");
    static inline const QString outbound = QStringLiteral("Outbound");
    static inline const QString outboundType = QStringLiteral("Outbound Type");
    static inline const QString chain = QStringLiteral("Chain");

    // In the system's language; the English text where a table lacks it.
    static QString standard(const QString& english);
    // Every text, for the check that each language has them all.
    static QStringList texts();
};

} // namespace kelvra

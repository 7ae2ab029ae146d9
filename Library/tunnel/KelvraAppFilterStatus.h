#pragma once
// The tunnel host's report on the per-application filter: which rule snapshot it loaded
// and whether it enforces it. This engine cannot tell which application opened a
// connection, so it never enforces a snapshot and its counts are zero.

#include <QString>

#include <optional>

namespace kelvra {

struct KelvraAppFilterStatus {
    std::optional<QString> loadedRulesMarker;
    std::optional<QString> loadedSnapshotSHA256;
    std::optional<QString> enforcedSnapshotSHA256;
    bool enforcing = false;
    QString reason; // why the rules are not in force ("edition_unsupported", "service_not_running")
    qint64 connectionsChecked = 0;
    qint64 matchedRule = 0;
    qint64 notAttributed = 0;
    qint64 furtherLimitCount = 0;
    QString engine; // a short description of the host's engine

    bool operator==(const KelvraAppFilterStatus&) const = default;
};

} // namespace kelvra

#pragma once
// The region manager's rules for choosing a region, as pure functions of the region list:
// availability, the automatic selection after a list change, the fallback off a saved
// region whose probe failed, the start-up choice, and the server-load level.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"

#include <QList>
#include <QString>

#include <optional>

namespace kelvra::KelvraRegionChoice {

// The region's link can be connected, or it has a probe endpoint (host and port above 0).
bool isAvailable(const KelvraRegionItem& region);
KelvraRegionItem withAvailability(KelvraRegionItem region);
bool isConnectable(const KelvraRegionItem& region);

// The choice after the region list changed, when the saved region is not in it: among the
// available or connectable regions the one with the smallest latency (the first on a tie),
// else the first. Nothing before a completed pass while no region has a latency, or
// without candidates.
std::optional<KelvraRegionItem> automaticSelection(const QList<KelvraRegionItem>& regions, bool latencyPassCompleted);

// The fastest connectable region whose authenticated probe succeeded, when the saved region
// is in the list and its authenticated probe failed without a latency; nothing unless the
// saved id is present and every condition holds.
std::optional<KelvraRegionItem> regionStartupFallback(const QList<KelvraRegionItem>& regions,
    const std::optional<QString>& savedRegionID, bool passCompleted, bool startup, bool noManualSelection, bool tunnelIdle);

enum class StartupKind { saved, best };
QString rawValue(StartupKind kind);

struct StartupChoice {
    KelvraRegionItem region;
    StartupKind kind = StartupKind::best;
};

// The saved region when it is connectable; else the best connectable region by quality
// (slow and verySlow alike), then by latency, the earlier one on a full tie. A region
// whose probe could not measure it ranks after every measured one.
std::optional<StartupChoice> chooseStartupRegion(const QList<KelvraRegionItem>& regions, const std::optional<QString>& savedRegionID);

// 0 without a valid load value; else 1 to 4 from the level text ("green" … "red", exact
// case) or, without one, from the Mbit/s value (below 180, 300, 400, and above).
int serverLoadLevel(std::optional<double> loadMbps, const std::optional<QString>& level);

} // namespace kelvra::KelvraRegionChoice

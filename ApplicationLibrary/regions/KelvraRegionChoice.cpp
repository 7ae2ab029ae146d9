/*
 * Stateless rules that pick a region from a list, plus the grading of a server's load. The
 * choosers walk the list once in its order and replace their candidate only for a strictly better
 * one, so on a tie the earlier region stays. Checking that a region can be connected to means
 * parsing its link, so the cheaper comparisons generally come first. An empty optional means that
 * no region qualifies or that it is too early to choose.
 */
#include "ApplicationLibrary/regions/KelvraRegionChoice.h"

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"

#include <cmath>
#include <limits>

namespace kelvra::KelvraRegionChoice {
namespace {

bool hasProbeEndpoint(const KelvraRegionItem& region)
{
    return region.server.probeHost && !region.server.probeHost->isEmpty() && region.server.probePort && *region.server.probePort > 0;
}

bool isUnmeasured(const KelvraRegionItem& region)
{
    return isOfKind(region.latencyDiagnosticStatus, KelvraLatencyStatus::Kind::unmeasured);
}

// Lower is better. Slow and very slow share a position, so latency alone decides between them.
int startupPosition(const KelvraRegionItem& region)
{
    // Tested before the quality, so an unmeasured region gets 5 whatever its quality says: behind
    // an unavailable one (4), ahead of one still being checked (6).
    if (isUnmeasured(region)) {
        return 5;
    }
    switch (region.quality) {
    case KelvraConnectionQuality::excellent:
        return 0;
    case KelvraConnectionQuality::good:
        return 1;
    case KelvraConnectionQuality::medium:
        return 2;
    case KelvraConnectionQuality::slow:
    case KelvraConnectionQuality::verySlow:
        return 3;
    case KelvraConnectionQuality::unavailable:
        return 4;
    case KelvraConnectionQuality::checking:
        break;
    }
    return 6;
}

qint64 latencyOrLargest(const KelvraRegionItem& region) { return region.latencyMs.value_or(std::numeric_limits<qint64>::max()); }

} // namespace

bool isConnectable(const KelvraRegionItem& region) { return isConnectableVlessUri(region.server.vlessUri); }

// The endpoint first: the link's parse is the costly half.
bool isAvailable(const KelvraRegionItem& region) { return hasProbeEndpoint(region) || isConnectable(region); }

KelvraRegionItem withAvailability(KelvraRegionItem region)
{
    region.available = isAvailable(region);
    return region;
}

std::optional<KelvraRegionItem> automaticSelection(const QList<KelvraRegionItem>& regions, bool latencyPassCompleted)
{
    // Before the pass completes, a single measured region is enough to choose; with none, the
    // caller gets nothing rather than an arbitrary first region.
    const bool anyLatency = std::any_of(regions.begin(), regions.end(), [](const KelvraRegionItem& region) { return region.latencyMs.has_value(); });
    if (!latencyPassCompleted && !anyLatency) {
        return std::nullopt;
    }
    std::optional<KelvraRegionItem> first;
    std::optional<KelvraRegionItem> fastest;
    for (const KelvraRegionItem& region : regions) {
        if (!region.available && !isConnectable(region)) {
            continue;
        }
        if (!first) {
            first = region;
        }
        if (region.latencyMs && (!fastest || *region.latencyMs < *fastest->latencyMs)) {
            fastest = region;
        }
    }
    // Without any latency among the usable regions, the first usable one in list order is taken.
    return fastest ? fastest : first;
}

std::optional<KelvraRegionItem> regionStartupFallback(const QList<KelvraRegionItem>& regions,
    const std::optional<QString>& savedRegionID, bool passCompleted, bool startup, bool noManualSelection, bool tunnelIdle)
{
    // The saved region is given up only at start-up, after a full pass, with no manual pick and an
    // idle tunnel; one unmet condition leaves it in place.
    if (!savedRegionID || !passCompleted || !startup || !noManualSelection || !tunnelIdle) {
        return std::nullopt;
    }
    const auto saved = std::find_if(regions.begin(), regions.end(), [&](const KelvraRegionItem& region) { return region.server.id == *savedRegionID; });
    // Only a failed authenticated probe with no latency counts as failure; a saved region that is
    // missing from the list or has another status gives no fallback.
    if (saved == regions.end() || !isOfKind(saved->latencyDiagnosticStatus, KelvraLatencyStatus::Kind::authenticatedProbeFailed) || saved->latencyMs) {
        return std::nullopt;
    }
    const KelvraRegionItem* best = nullptr;
    for (const KelvraRegionItem& region : regions) {
        const bool succeeded = isOfKind(region.latencyDiagnosticStatus, KelvraLatencyStatus::Kind::authenticatedHttps) && region.latencyMs && *region.latencyMs >= 0;
        // A link is parsed only for a region that would be the new choice.
        if (succeeded && (!best || *region.latencyMs < *best->latencyMs) && isConnectable(region)) {
            best = &region;
        }
    }
    return best ? std::optional(*best) : std::nullopt;
}

QString rawValue(StartupKind kind) { return kind == StartupKind::saved ? QStringLiteral("saved") : QStringLiteral("best"); }

std::optional<StartupChoice> chooseStartupRegion(const QList<KelvraRegionItem>& regions, const std::optional<QString>& savedRegionID)
{
    // A saved region wins however slow it is, as long as its link is connectable; otherwise the
    // ranking below decides.
    if (savedRegionID) {
        for (const KelvraRegionItem& region : regions) {
            if (region.server.id == *savedRegionID && isConnectable(region)) {
                return StartupChoice { region, StartupKind::saved };
            }
        }
    }
    // The first connectable region, replaced by each later one that ranks strictly better; a
    // link is parsed only for a region that would replace the choice.
    const KelvraRegionItem* best = nullptr;
    for (const KelvraRegionItem& candidate : regions) {
        if (best) {
            const int position = startupPosition(candidate);
            const int bestPosition = startupPosition(*best);
            // Position outweighs latency: an excellent region at 120 ms beats a good one at 80 ms.
            // Within a position the lower latency wins, and a region without one counts as the
            // largest value, so a measured region replaces it but never the reverse.
            const bool better = position < bestPosition
                || (position == bestPosition && candidate.latencyMs && *candidate.latencyMs < latencyOrLargest(*best));
            if (!better) {
                continue;
            }
        }
        if (isConnectable(candidate)) {
            best = &candidate;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return StartupChoice { *best, StartupKind::best };
}

int serverLoadLevel(std::optional<double> loadMbps, const std::optional<QString>& level)
{
    // Zero means unknown. A missing, negative or non-finite load gives 0 even when a level name is
    // present.
    if (!loadMbps || !std::isfinite(*loadMbps) || *loadMbps < 0) {
        return 0;
    }
    if (level) {
        static const QStringList levels { QStringLiteral("green"), QStringLiteral("yellow"), QStringLiteral("orange"), QStringLiteral("red") };
        // A known name overrides the number: 250 with "red" gives 4. The match is case-sensitive,
        // and an unknown name falls through to the thresholds, where 250 gives 2.
        const qsizetype index = levels.indexOf(*level);
        if (index >= 0) {
            return int(index) + 1;
        }
    }
    if (*loadMbps < 180) {
        return 1;
    }
    if (*loadMbps < 300) {
        return 2;
    }
    // The bounds are exclusive: 399 gives 3, 400 gives 4.
    return *loadMbps < 400 ? 3 : 4;
}

} // namespace kelvra::KelvraRegionChoice

/*
 * Combines the routing mode and the per-application policy into a finished configuration and, when
 * the policy changes routing, the snapshot text that belongs to it. apply() makes the snapshot
 * first, because the configuration is built from the paths it resolved and the hash of its text.
 * Storing is a separate step: apply() only returns the text, and storeSnapshot() writes it.
 */
#include "ApplicationLibrary/catalog/KelvraAppFilterPreparation.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "Library/core/Variant.h"
#include "Library/storage/KelvraAppFilterConfig.h"
#include "Library/storage/KelvraAppFilterSnapshot.h"
#include "Library/storage/KelvraAppFilterSnapshotStore.h"

#include <QFileInfo>

namespace kelvra::KelvraAppFilterPreparation {
namespace {

bool isFullVPN(const KelvraRoutingPolicy& routing) { return routing.mode == KelvraRoutingMode::fullVPN; }

// Handed to the snapshot as its resolver; a missing file, a directory or a file that cannot be
// executed gives no paths.
std::optional<QStringList> resolvePath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isExecutable() || info.isDir()) {
        return std::nullopt;
    }
    return KelvraAppFilterCatalog::resolvedExecutablePaths(path);
}

std::optional<KelvraAppFilterSnapshot> snapshotOf(const KelvraAppFilterPolicy& policy, const KelvraRoutingPolicy& routing)
{
    // Stops before any program is looked up when the policy would change nothing in this routing
    // mode.
    if (!policy.changesRouting(isFullVPN(routing))) {
        return std::nullopt;
    }
    return KelvraAppFilterSnapshot::make(policy, resolvePath);
}

// The policy with each rule's program paths as the snapshot resolved them just now, so the
// configuration matches the programs the snapshot names (a program updated since its rule
// was made may resolve to a new file).
KelvraAppFilterPolicy withSnapshotPaths(KelvraAppFilterPolicy policy, const KelvraAppFilterSnapshot& snapshot)
{
    // Pairs the rules by position, so the snapshot has to keep the policy's order. The double
    // bound guards against lists of unequal length; rules beyond the shorter one keep their stored
    // paths.
    for (qsizetype index = 0; index < policy.rules.size() && index < snapshot.rules.size(); ++index) {
        policy.rules[index].resolvedExecutablePaths = snapshot.rules[index].executablePaths;
    }
    return policy;
}

} // namespace

Result apply(const nlohmann::json& configuration, const KelvraRoutingPolicy& routing, const KelvraAppFilterPolicy& policy,
    bool usable)
{
    const bool fullVPN = isFullVPN(routing);
    if (!Variant::useSystemExtension) {
        return { KelvraAppFilterConfig::apply(configuration, std::nullopt, std::nullopt, fullVPN), std::nullopt };
    }
    // Comes before the snapshot is made, so the policy is not consulted at all when it is marked
    // unusable.
    if (!usable) {
        return { KelvraAppFilterConfig::applyFailSafe(configuration, fullVPN), std::nullopt };
    }
    const std::optional<KelvraAppFilterSnapshot> snapshot = snapshotOf(policy, routing);
    if (!snapshot) {
        return { KelvraAppFilterConfig::apply(configuration, std::nullopt, std::nullopt, fullVPN), std::nullopt };
    }
    // The hash is taken over exactly the text that is returned, so the caller has to store that
    // text unchanged for the two to match.
    const QString text = snapshot->canonicalJSON();
    return { KelvraAppFilterConfig::apply(configuration, withSnapshotPaths(policy, *snapshot), KelvraAppFilterSnapshot::sha256(text), fullVPN),
        text };
}

void storeSnapshot(const std::optional<QString>& snapshot)
{
    // Without a snapshot the store is left as it is; nothing is cleared.
    if (snapshot) {
        KelvraAppFilterSnapshotStore::store(*snapshot);
    }
}

std::optional<QString> snapshotJSON(const KelvraAppFilterPolicy& policy, const KelvraRoutingPolicy& routing)
{
    const std::optional<KelvraAppFilterSnapshot> snapshot = snapshotOf(policy, routing);
    return snapshot ? std::optional(snapshot->canonicalJSON()) : std::nullopt;
}

} // namespace kelvra::KelvraAppFilterPreparation

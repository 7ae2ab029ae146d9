#pragma once
// Applies the per-application policy to an engine configuration after its routing rewrite.
// With the tunnel in kelvra-system (Variant::useSystemExtension), a usable policy that
// changes routing is written into the configuration together with the digest of its
// snapshot, whose text the caller then stores for the host; a policy that could not be
// read gives the fail-safe form; otherwise the configuration carries no filter. Stateless.

#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "Library/storage/KelvraAppFilterPolicy.h"

#include <QString>

#include <optional>

#include <nlohmann/json.hpp>

namespace kelvra::KelvraAppFilterPreparation {

struct Result {
    nlohmann::json configuration;
    // The snapshot's canonical text, to be stored with storeSnapshot.
    std::optional<QString> snapshot;
};

// `usable`: the policy was read without a load error. Throws the model's errors
// (KelvraAppFilterError).
Result apply(const nlohmann::json& configuration, const KelvraRoutingPolicy& routing, const KelvraAppFilterPolicy& policy,
    bool usable);

// Stores a present snapshot for the host (KelvraAppFilterSnapshotStore); blocking. Throws
// the store's error.
void storeSnapshot(const std::optional<QString>& snapshot);

// Nothing when the policy changes no routing under `routing`'s mode; otherwise the
// canonical text of its snapshot with every program path resolved now.
std::optional<QString> snapshotJSON(const KelvraAppFilterPolicy& policy, const KelvraRoutingPolicy& routing);

} // namespace kelvra::KelvraAppFilterPreparation

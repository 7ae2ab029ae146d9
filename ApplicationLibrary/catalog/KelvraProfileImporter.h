#pragma once
// Keeps the product's one local engine profile: builds its configuration (the one place that
// turns a base configuration, the routing policy and the per-application filter into the
// text the engine runs), stores a checked configuration as the profile named "Kelvra"
// (creating it and its content file the first time), re-applies the routing policy and the
// per-application filter to the stored configuration, tells whether its content file
// exists, and removes it with the product's tunnel files at sign-out. Every text it stores
// has been accepted by the engine's check first. No state of its own; callers serialise
// imports and re-applications (the region manager's import lock).
//
// The product profile is the local profile with that name whose path is its own content
// file "configs/config_<id>.json": a profile of the user's that merely has the same name
// (remote, iCloud, or pointing elsewhere) is never written, selected or deleted here.

#include "ApplicationLibrary/catalog/KelvraRoutingPolicy.h"
#include "ApplicationLibrary/catalog/ParsedVlessUri.h"
#include "Library/core/CancellationToken.h"
#include "Library/storage/KelvraAppFilterPolicy.h"
#include "Library/storage/Profile.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra::KelvraProfileImporter {

inline const QString productProfileName = QStringLiteral("Kelvra");

// The per-application filter a configuration carries: its policy, and whether that policy
// was read without a load error.
struct AppFilterInput {
    KelvraAppFilterPolicy policy;
    bool usable = false;

    bool operator==(const AppFilterInput&) const = default;
};

// The product's engine configuration as it is stored.
struct Configuration {
    // Compact, keys sorted.
    QString text;
    // The per-application filter's snapshot for the tunnel host, when the text carries one.
    std::optional<QString> snapshot;
    // Lower-case hex SHA-256 of the text's UTF-8 bytes.
    QString sha256;

    bool operator==(const Configuration&) const = default;
};

// The configuration of a region's parsed link: its base configuration rewritten for the
// routing policy and the per-application filter; the filter's snapshot is stored for the
// host before this returns. Runs off the main thread. Throws the rewrite's, the filter's or
// the snapshot store's error.
QCoro::Task<Configuration> prepareConfiguration(ParsedVlessUri link, KelvraRoutingPolicy routing, AppFilterInput appFilter);

// Files of the tunnel in the shared directory that removeProfile deletes besides the
// content file and the catalog cache.
inline const QStringList tunnelFileNames { QStringLiteral("start_options.plist"), QStringLiteral("configuration.json") };

// Stores `configuration` unchanged as the profile `name` and selects it. True when the
// profile was created or its content changed; false when the stored text was already
// equal (nothing is written then, but the file is hardened and selected again). Throws
// the engine's error (nothing changed) or the failing step's error.
QCoro::Task<bool> importProfile(QString configuration, QString name);

// Rewrites the stored configuration for the routing policy and the per-application policy
// (`appFilterUsable`: that policy was read without a load error) as prepareConfiguration
// does, checks the result with the engine and writes it (compact, sorted keys) only when it
// differs from the stored text. Returns the lower-case hex SHA-256 of the text the file now
// holds. Throws DomainError("KelvraRouting", 1, "Prepared VPN profile is
// missing") without a product profile, the JSON error, KelvraRoutingError invalidRule for
// a stored text that is no JSON object, the rewrite's, store's, engine's or file errors,
// or CancelledError.
QCoro::Task<QString> reapplyPolicies(KelvraRoutingPolicy routing, KelvraAppFilterPolicy appFilter, bool appFilterUsable,
    CancellationToken cancel = {});
// The same with the routing rewrite only (no filter, no snapshot).
QCoro::Task<QString> reapplyRoutingPolicy(KelvraRoutingPolicy routing, CancellationToken cancel = {});

// Whether the product profile `name` exists and its content file is present; false when
// the lookup fails.
QCoro::Task<bool> profileFileExists(QString name);

// Deletes the product profile and its content file (only inside the shared directory,
// judged on symlink-resolved paths), the tunnel files, the catalog cache, and the account
// part of the tunnel state. Every step runs; failures are ignored.
QCoro::Task<void> removeProfile();

// The engine's check of a text, off the main thread; throws the engine's error.
QCoro::Task<void> validateConfiguration(QString configuration);

// Owner-only permissions (0600) and the no-backup mark. Throws when the mode cannot be set.
void hardenConfigurationFile(const QString& path);

// The product profile named `name`, when there is one.
QCoro::Task<std::optional<Profile>> productProfile(QString name);

namespace blocking {
// The one builder of the product's engine configuration: `base` rewritten for the routing
// policy and then, when given, the per-application filter; the snapshot is not stored.
// Blocking: country-direct routing reads and hashes the rule-set files, and the filter
// resolves program paths. Throws the rewrite's and the filter's errors. A base passed as a
// temporary is rewritten in place, without a copy.
Configuration buildConfiguration(nlohmann::json base, const KelvraRoutingPolicy& routing,
    const std::optional<AppFilterInput>& appFilter);
// The product profile, when there is one; throws when the profile list cannot be read.
std::optional<Profile> productProfile();
// The local rule-set files the stored product configuration points to (its route
// "rule_set" paths); empty when there is no product profile or it cannot be read.
QStringList referencedRuleSetPaths();
} // namespace blocking

} // namespace kelvra::KelvraProfileImporter

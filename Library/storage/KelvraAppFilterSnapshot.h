#pragma once
// What the tunnel host needs to enforce a per-application policy: each rule with its
// action and the program paths it matches, resolved at the time the engine profile was
// prepared. Its canonical text is stored for the host (KelvraAppFilterSnapshotStore), and
// the text's digest names it in the engine configuration (KelvraAppFilterConfig).
//
// Canonical text (CanonicalJson: compact, sorted keys):
//   {"rules":[{"action":…, "bundleIdentifier":… (applications only), "executablePaths":[…],
//              "id":…, "kind":…, "signatureTrusted":…, "teamIdentifier":… (when known)}, …],
//    "version":1}
// Rules keep the policy's order. Names, creation dates and the policy's revision are left
// out, so re-saving unchanged rules gives the same text and digest.

#include "Library/storage/KelvraAppFilterPolicy.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelvra {

struct KelvraAppFilterSnapshot {
    struct Rule {
        QUuid id;
        KelvraAppFilterRule::Kind kind = KelvraAppFilterRule::Kind::executable;
        KelvraAppFilterAction action = KelvraAppFilterAction::vpn;
        std::optional<QString> bundleIdentifier;
        // Empty when none of the rule's programs exists any more: the rule matches nothing.
        QStringList executablePaths;
        std::optional<QString> teamIdentifier;
        bool signatureTrusted = false;

        bool operator==(const Rule&) const = default;
    };

    // Given one of a rule's paths: nothing when no executable file is there, else every
    // path under which the system reports that program.
    using PathResolver = std::function<std::optional<QStringList>(const QString& path)>;

    QList<Rule> rules;

    // Each rule's paths are its match paths (KelvraAppFilterRule::matchPaths) passed
    // through the resolver, in order, each once.
    static KelvraAppFilterSnapshot make(const KelvraAppFilterPolicy& policy, const PathResolver& resolver);

    QString canonicalJSON() const;
    // Lower-case hex SHA-256 of the text's UTF-8 bytes.
    static QString sha256(const QString& canonicalJSON);

    bool operator==(const KelvraAppFilterSnapshot&) const = default;
};

} // namespace kelvra

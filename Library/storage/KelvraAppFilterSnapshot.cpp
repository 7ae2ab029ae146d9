/*
 * Turns a policy into the plain list of rules the tunnel host enforces, then into text and a
 * digest. make resolves the paths, canonicalJSON writes the result and sha256 hashes that text; a
 * change to a member name or to what is written changes the digest, and with it the name under
 * which the snapshot is stored.
 */
#include "Library/storage/KelvraAppFilterSnapshot.h"

#include "Library/core/CanonicalJson.h"
#include "Library/core/Sha256.h"

#include <nlohmann/json.hpp>

namespace kelvra {

KelvraAppFilterSnapshot KelvraAppFilterSnapshot::make(const KelvraAppFilterPolicy& policy, const PathResolver& resolver)
{
    KelvraAppFilterSnapshot snapshot;
    for (const KelvraAppFilterRule& rule : policy.rules) {
        QStringList paths;
        for (const QString& path : rule.matchPaths()) {
            // A path that does not resolve is dropped but its rule stays, possibly with an empty
            // list. If /usr/bin/a and /usr/bin/b both resolve to /opt/a, one entry is left after
            // removeDuplicates.
            if (std::optional<QStringList> resolved = resolver(path)) {
                paths.append(*resolved);
            }
        }
        paths.removeDuplicates();
        // Filled by position, so the values must follow the field order of Rule.
        snapshot.rules.append({ rule.id, rule.kind, rule.action,
            rule.kind == KelvraAppFilterRule::Kind::application ? rule.bundleIdentifier : std::nullopt, paths,
            rule.teamIdentifier, rule.signatureTrusted });
    }
    return snapshot;
}

QString KelvraAppFilterSnapshot::canonicalJSON() const
{
    nlohmann::json ruleArray = nlohmann::json::array();
    for (const Rule& rule : rules) {
        nlohmann::json paths = nlohmann::json::array();
        for (const QString& path : rule.executablePaths) {
            paths.push_back(path.toStdString());
        }
        nlohmann::json item = {
            { "id", rule.id.toString(QUuid::WithoutBraces).toUpper().toStdString() },
            { "kind", rawValue(rule.kind).toStdString() },
            { "action", rawValue(rule.action).toStdString() },
            { "executablePaths", std::move(paths) },
            { "signatureTrusted", rule.signatureTrusted },
        };
        if (rule.bundleIdentifier) {
            item["bundleIdentifier"] = rule.bundleIdentifier->toStdString();
        }
        if (rule.teamIdentifier) {
            item["teamIdentifier"] = rule.teamIdentifier->toStdString();
        }
        ruleArray.push_back(std::move(item));
    }
    return CanonicalJson::writeText(nlohmann::json { { "version", 1 }, { "rules", std::move(ruleArray) } });
}

QString KelvraAppFilterSnapshot::sha256(const QString& canonicalJSON) { return Sha256::hex(canonicalJSON.toUtf8()); }

} // namespace kelvra

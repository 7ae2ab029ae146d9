#pragma once
// The per-application filter policy: an ordered list of rules with a schema version and a
// revision. A plain value; its JSON form is the content of "kelvra_app_filter.json".

#include "Library/storage/KelvraAppFilterRule.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kelvra {

struct KelvraAppFilterPolicy {
    static constexpr qint64 kSchemaVersion = 1;

    // A newly made policy is the empty one.
    qint64 schemaVersion = kSchemaVersion;
    QString revision;
    QList<KelvraAppFilterRule> rules;

    // Throws KelvraAppFilterError: unsupportedSchema for a schema other than 1, a rule's own
    // validation error, duplicateRule for two rules with one id or one identity key.
    void validate() const;

    // Whether any rule sends its program elsewhere than the routing mode would: "direct"
    // and "block" always do, "vpn" only when the general routing is not full VPN, and
    // "followRoutingMode" never does.
    bool changesRouting(bool generalRoutingIsFullVPN) const;

    // {"schemaVersion", "revision", "rules"}; compact.
    QByteArray encode() const;
    // Throws KelvraAppFilterError invalidPolicyDocument, naming what is wrong, for bytes
    // that are not JSON, members that are missing or of the wrong type, or a bad rule.
    // Does not validate.
    static KelvraAppFilterPolicy decode(const QByteArray& bytes);

    bool operator==(const KelvraAppFilterPolicy&) const = default;
};

} // namespace kelvra

/*
 * Checks a filter policy, tells whether it alters routing, and converts it to and from JSON bytes.
 * decode() checks the document's shape but does not call validate(), so an unknown schema version
 * or duplicate rules can still be decoded; callers who need those rules kept must validate
 * separately. encode() does not validate either.
 */
#include "Library/storage/KelvraAppFilterPolicy.h"

#include "Library/core/CanonicalJson.h"
#include "Library/storage/KelvraAppFilterError.h"

#include <QSet>

#include <nlohmann/json.hpp>

namespace kelvra {
namespace {

[[noreturn]] void damaged(const QString& detail)
{
    throw KelvraAppFilterError(KelvraAppFilterError::Case::invalidPolicyDocument, detail);
}

} // namespace

void KelvraAppFilterPolicy::validate() const
{
    if (schemaVersion != kSchemaVersion) {
        throw KelvraAppFilterError(KelvraAppFilterError::Case::unsupportedSchema);
    }
    QSet<QUuid> ids;
    QSet<QString> identities;
    for (const KelvraAppFilterRule& rule : rules) {
        // Each rule must hold together on its own before its identity key is compared with the
        // others.
        rule.validate();
        const QString identity = rule.identityKey();
        // Either match is enough: two rules for one program clash even when their ids differ. The
        // error names the later rule.
        if (ids.contains(rule.id) || identities.contains(identity)) {
            throw KelvraAppFilterError(KelvraAppFilterError::Case::duplicateRule, QStringLiteral("(%1)").arg(rule.displayName));
        }
        ids.insert(rule.id);
        identities.insert(identity);
    }
}

// Judges by actions alone, so a direct or block rule counts even when it has no resolved paths.
bool KelvraAppFilterPolicy::changesRouting(bool generalRoutingIsFullVPN) const
{
    for (const KelvraAppFilterRule& rule : rules) {
        switch (rule.action) {
        case KelvraAppFilterAction::followRoutingMode:
            break;
        case KelvraAppFilterAction::vpn:
            // Under full VPN routing a vpn rule asks for what already happens. A policy with just
            // that rule gives false there and true in other modes.
            if (!generalRoutingIsFullVPN) {
                return true;
            }
            break;
        case KelvraAppFilterAction::direct:
        case KelvraAppFilterAction::block:
            return true;
        }
    }
    return false;
}

QByteArray KelvraAppFilterPolicy::encode() const
{
    nlohmann::json ruleArray = nlohmann::json::array();
    for (const KelvraAppFilterRule& rule : rules) {
        ruleArray.push_back(rule.toJson());
    }
    return CanonicalJson::write(nlohmann::json {
        { "schemaVersion", schemaVersion },
        { "revision", revision.toStdString() },
        { "rules", std::move(ruleArray) },
    });
}

KelvraAppFilterPolicy KelvraAppFilterPolicy::decode(const QByteArray& bytes)
{
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& error) {
        damaged(QStringLiteral("(%1)").arg(QString::fromUtf8(error.what())));
    }
    // Tested before the lookups, which would find nothing in a non-object and blame a missing
    // schemaVersion instead.
    if (!json.is_object()) {
        damaged(QStringLiteral("(the file holds no JSON object)"));
    }
    const auto schema = json.find("schemaVersion");
    const auto revision = json.find("revision");
    const auto rules = json.find("rules");
    // Accepts signed and unsigned integers, but not a float such as 1.0.
    if (schema == json.end() || !schema->is_number_integer()) {
        damaged(QStringLiteral("(schemaVersion is missing)"));
    }
    if (revision == json.end() || !revision->is_string()) {
        damaged(QStringLiteral("(revision is missing)"));
    }
    if (rules == json.end() || !rules->is_array()) {
        damaged(QStringLiteral("(rules are missing)"));
    }
    KelvraAppFilterPolicy policy;
    // A version above the signed 64-bit maximum becomes -1 rather than wrapping;
    // 9223372036854775808 would otherwise come out as the smallest qint64.
    policy.schemaVersion = schema->is_number_unsigned() && schema->get<std::uint64_t>() > std::uint64_t(INT64_MAX)
        ? -1
        : schema->get<qint64>();
    policy.revision = QString::fromStdString(revision->get<std::string>());
    for (const nlohmann::json& item : *rules) {
        std::optional<KelvraAppFilterRule> rule = KelvraAppFilterRule::fromJson(item);
        if (!rule) {
            // Counts from one: with two rules already appended, a failure reports rule 3. One
            // unreadable rule rejects the whole document.
            damaged(QStringLiteral("(rule %1 cannot be read)").arg(policy.rules.size() + 1));
        }
        policy.rules.append(std::move(*rule));
    }
    return policy;
}

} // namespace kelvra

#include "ApplicationLibrary/catalog/KelvraRoutingRule.h"

#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "Library/core/JsonMembers.h"
#include "Library/core/KelvraRawValueTable.h"
#include "Library/core/UuidText.h"

#include <QRegularExpression>
#include <QStringTokenizer>

#include <arpa/inet.h>

#include <nlohmann/json.hpp>

namespace kelvra {
namespace {

using Kind = KelvraRoutingRule::Kind;

constexpr KelvraRawValueTable<Kind, 3> kindTable { {
    std::pair { Kind::domain, "domain" },
    std::pair { Kind::domainSuffix, "domainSuffix" },
    std::pair { Kind::ipCIDR, "ipCIDR" },
} };

[[noreturn]] void refuse() { throw KelvraRoutingError(KelvraRoutingError::Case::invalidRule); }

bool isValidLabel(QStringView label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-'))) {
        return false;
    }
    return std::all_of(label.begin(), label.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('-');
    });
}

// Internationalised names must come in their punycode form; single labels such as
// "localhost" are fine. Looked at in place: a rewrite checks every stored rule again, and a
// list of copied labels per rule was most of that on a large imported list.
void checkDomainName(QStringView name)
{
    if (name.isEmpty() || name.size() > 253) {
        refuse();
    }
    for (const QStringView label : name.tokenize(QLatin1Char('.'), Qt::KeepEmptyParts)) {
        if (!isValidLabel(label)) {
            refuse();
        }
    }
}

// A decimal prefix length with at most one sign, within 64 bits.
std::optional<qint64> parsePrefixLength(const QString& text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

bool parsesAs(int family, const QString& address)
{
    // inet_pton reads a C string, so an embedded NUL would hide whatever follows it.
    const std::string text = address.toStdString();
    if (text.find('\0') != std::string::npos) {
        return false;
    }
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(family, text.c_str(), buffer) == 1;
}

// The range with its prefix written canonically: the engine's reader takes no sign and
// no leading zeros, and one such stored rule would make every later import fail its check.
QString normalizedRange(const QString& value)
{
    const QStringList pieces = value.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (pieces.size() != 2) {
        refuse();
    }
    const QString& address = pieces[0];
    const std::optional<qint64> prefix = parsePrefixLength(pieces[1]);
    if (!prefix) {
        refuse();
    }
    const bool valid = (parsesAs(AF_INET, address) && *prefix >= 0 && *prefix <= 32)
        || (parsesAs(AF_INET6, address) && *prefix >= 0 && *prefix <= 128);
    if (!valid) {
        refuse();
    }
    return address + QLatin1Char('/') + QString::number(*prefix);
}

const char* kindMember(Kind kind)
{
    switch (kind) {
    case Kind::domain: return "domain";
    case Kind::domainSuffix: return "domain_suffix";
    case Kind::ipCIDR: return "ip_cidr";
    }
    return "";
}

// Where a rule's traffic (or its name lookup) goes: the member naming the target, and the
// targets of the vpn and direct actions. A blocked rule is refused in both lists.
struct Targets {
    const char* member;
    const char* vpn;
    const char* direct;
};

// Built member by member in place: an initialiser list copies every value once more, which
// on a list of a hundred thousand rules was a third of the entries' cost.
nlohmann::json matchEntry(Kind kind, std::string value, KelvraRoutingAction action, Targets targets)
{
    nlohmann::json values(nlohmann::json::value_t::array);
    values.get_ref<nlohmann::json::array_t&>().emplace_back(std::move(value));
    nlohmann::json entry(nlohmann::json::value_t::object);
    auto& members = entry.get_ref<nlohmann::json::object_t&>();
    members.emplace(kindMember(kind), std::move(values));
    switch (action) {
    case KelvraRoutingAction::vpn: members.emplace(targets.member, targets.vpn); break;
    case KelvraRoutingAction::direct: members.emplace(targets.member, targets.direct); break;
    case KelvraRoutingAction::block: members.emplace("action", "reject"); break;
    }
    return entry;
}

} // namespace

QString rawValue(Kind kind) { return kindTable.rawValue(kind); }

std::optional<Kind> routingRuleKindFromRawValue(const QString& text) { return kindTable.fromRawValue(text); }

QString KelvraRoutingRule::normalizedValue(Kind kind, const QString& value)
{
    const QString normalized = value.trimmed().toLower();
    if (kind == Kind::ipCIDR) {
        return normalizedRange(normalized);
    }
    checkDomainName(normalized);
    return normalized;
}

KelvraRoutingRule KelvraRoutingRule::validated(Kind kind, const QString& value, KelvraRoutingAction action)
{
    return { QUuid::createUuid(), kind, normalizedValue(kind, value), action };
}

nlohmann::json KelvraRoutingRule::routeRule() const
{
    return matchEntry(kind, value.toStdString(), action, { "outbound", "proxy", "direct" });
}

std::optional<nlohmann::json> KelvraRoutingRule::dnsRule() const
{
    if (kind == Kind::ipCIDR) {
        return std::nullopt;
    }
    return matchEntry(kind, value.toStdString(), action, { "server", "cloudflare", "local" });
}

nlohmann::json KelvraRoutingRule::toJson() const
{
    return {
        { "id", UuidText::upperCase(id).toStdString() },
        { "kind", rawValue(kind).toStdString() },
        { "value", value.toStdString() },
        { "action", rawValue(action).toStdString() },
    };
}

std::optional<KelvraRoutingRule> KelvraRoutingRule::fromJson(const nlohmann::json& json)
{
    const auto id = JsonMembers::string(json, "id");
    const auto kindText = JsonMembers::string(json, "kind");
    const auto value = JsonMembers::string(json, "value");
    const auto actionText = JsonMembers::string(json, "action");
    if (!id || !kindText || !value || !actionText) {
        return std::nullopt;
    }
    const auto uuid = UuidText::parse(*id);
    const auto kind = routingRuleKindFromRawValue(*kindText);
    const auto action = routingActionFromRawValue(*actionText);
    if (!uuid || !kind || !action) {
        return std::nullopt;
    }
    return KelvraRoutingRule { *uuid, *kind, *value, *action };
}

} // namespace kelvra

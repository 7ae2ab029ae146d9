/*
 * Writes the per-application filter into an engine configuration and reads its section back. apply
 * and applyFailSafe both start from stripped(), which returns a cleaned copy, so repeated use does
 * not pile up rules. apply then turns policy rules into route rules, inserts them as one block and
 * records the snapshot digest. section() works on text and answers none where it finds no usable
 * section, while the writing side throws.
 */
#include "Library/storage/KelvraAppFilterConfig.h"

#include "Library/storage/KelvraAppFilterError.h"

#include <nlohmann/json.hpp>

namespace kelvra::KelvraAppFilterConfig {
namespace {

using Json = nlohmann::json;

constexpr const char* kSectionKey = "kelvra_app_filter";

[[noreturn]] void unusable(const QString& detail)
{
    throw KelvraAppFilterError(KelvraAppFilterError::Case::invalidConfiguration, detail);
}

// The configuration without anything an earlier application added.
Json stripped(const Json& configuration)
{
    // Checked first because erasing by key from a JSON value that is not an object throws the
    // library's own exception instead of this error.
    if (!configuration.is_object()) {
        unusable(QStringLiteral("(it is not a JSON object)"));
    }
    Json result = configuration;
    result.erase(kSectionKey);
    const auto route = result.find("route");
    if (route == result.end() || !route->is_object()) {
        unusable(QStringLiteral("(it has no route section)"));
    }
    route->erase("find_process");
    // A missing list is accepted, but one that is present must be an array; an explicit null is
    // refused too.
    if (const auto rules = route->find("rules"); rules != route->end()) {
        if (!rules->is_array()) {
            unusable(QStringLiteral("(its route rules are not a list)"));
        }
        Json kept = Json::array();
        for (const Json& rule : *rules) {
            // Entries that are not objects are kept as they are; an object is dropped for having
            // the key, whatever its value.
            if (!(rule.is_object() && rule.contains("process_path"))) {
                kept.push_back(rule);
            }
        }
        *rules = std::move(kept);
    }
    return result;
}

std::optional<Json> routeRule(const KelvraAppFilterRule& rule)
{
    Json paths = Json::array();
    QStringList resolved = rule.resolvedExecutablePaths;
    // Keeps the first of equal paths and the order of the rest.
    resolved.removeDuplicates();
    for (const QString& path : resolved) {
        paths.push_back(path.toStdString());
    }
    if (paths.empty()) {
        return std::nullopt;
    }
    switch (rule.action) {
    case KelvraAppFilterAction::followRoutingMode:
        return std::nullopt;
    case KelvraAppFilterAction::vpn:
        // Braced pairs that each begin with a string are built by the library as a JSON object,
        // not as an array.
        return Json { { "process_path", std::move(paths) }, { "outbound", "proxy" } };
    case KelvraAppFilterAction::direct:
        return Json { { "process_path", std::move(paths) }, { "outbound", "direct" } };
    case KelvraAppFilterAction::block:
        return Json { { "process_path", std::move(paths) }, { "action", "reject" } };
    }
    return std::nullopt;
}

// Just after the DNS hijack rule, so DNS is still answered by the engine for every program.
std::size_t insertionIndex(const Json& rules)
{
    for (std::size_t index = 0; index < rules.size(); ++index) {
        const Json& rule = rules[index];
        // The default is a JSON null, so a missing or non-string action simply compares unequal
        // instead of throwing. With the first match at index 1 the result is 2.
        if (rule.is_object() && rule.value("action", Json()) == "hijack-dns") {
            return index + 1;
        }
    }
    return 0;
}

} // namespace

nlohmann::json apply(const nlohmann::json& configuration, const std::optional<KelvraAppFilterPolicy>& policy,
    const std::optional<QString>& snapshotSHA256, bool generalRoutingIsFullVPN)
{
    Json result = stripped(configuration);
    // Returns before the rules list is created or the process lookup is switched on, so only the
    // cleaning remains.
    if (!policy || !snapshotSHA256) {
        return result;
    }
    Json& route = result["route"];
    Json& rules = route["rules"];
    // The lookup above creates a null member when the list is absent, and inserting a range needs
    // an array.
    if (rules.is_null()) {
        rules = Json::array();
    }
    Json added = Json::array();
    for (const KelvraAppFilterRule& rule : policy->rules) {
        if (std::optional<Json> entry = routeRule(rule)) {
            added.push_back(std::move(*entry));
        }
    }
    // Inserting the collected block at once keeps policy order; inserting one by one at the same
    // index would reverse it.
    rules.insert(rules.begin() + std::ptrdiff_t(insertionIndex(rules)), added.begin(), added.end());
    // Set even if no policy rule produced a route rule.
    route["find_process"] = true;
    result[kSectionKey] = {
        { "marker", markerBase(*snapshotSHA256).toStdString() },
        { "snapshot_sha256", snapshotSHA256->toStdString() },
        { "general_routing_full_vpn", generalRoutingIsFullVPN },
    };
    return result;
}

nlohmann::json applyFailSafe(const nlohmann::json& configuration, bool generalRoutingIsFullVPN)
{
    // Still needs a usable route section, since stripped() throws without one; the process lookup
    // it erased stays off.
    Json result = stripped(configuration);
    result[kSectionKey] = {
        { "marker", failSafeMarker().toStdString() },
        { "fail_safe", true },
        { "general_routing_full_vpn", generalRoutingIsFullVPN },
    };
    return result;
}

QString markerBase(const QString& snapshotSHA256) { return QStringLiteral("kelvra-app-filter-v1:") + snapshotSHA256; }

QString failSafeMarker() { return QStringLiteral("kelvra-app-filter-v1:fail-safe"); }

std::optional<Section> section(const QString& configurationText)
{
    const QByteArray bytes = configurationText.toUtf8();
    // With exceptions turned off, broken text yields a discarded value, which fails the object
    // test below.
    const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto member = json.find(kSectionKey);
    if (member == json.end() || !member->is_object()) {
        return std::nullopt;
    }
    const auto marker = member->find("marker");
    if (marker == member->end() || !marker->is_string()) {
        return std::nullopt;
    }
    Section found;
    found.marker = QString::fromStdString(marker->get<std::string>());
    // A missing digest or one of another type leaves the field empty without rejecting the
    // section, as the fail-safe form has none.
    if (const auto digest = member->find("snapshot_sha256"); digest != member->end() && digest->is_string()) {
        found.snapshotSHA256 = QString::fromStdString(digest->get<std::string>());
    }
    // Compares with JSON true, so a number 1 or the text "true" counts as false and does not
    // throw.
    found.failSafe = member->value("fail_safe", Json(false)) == true;
    found.generalRoutingIsFullVPN = member->value("general_routing_full_vpn", Json(false)) == true;
    return found;
}

} // namespace kelvra::KelvraAppFilterConfig

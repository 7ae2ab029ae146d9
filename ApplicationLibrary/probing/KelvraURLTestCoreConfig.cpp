/*
 * Builds the JSON text a temporary URL-test engine starts with. Each entry goes through the
 * converter, and the first VLESS outbound found is retagged with the entry's tag. The urltest
 * groups refer to outbounds by these tags, so tags must be assigned and unique before the call.
 * The remaining sections are fixed, apart from the log member copied from the first entry's
 * converted configuration and the route's interface detection. Nothing is kept between calls.
 */
#include "ApplicationLibrary/probing/KelvraURLTestCoreConfig.h"

#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "Library/core/CanonicalJson.h"

#include <nlohmann/json.hpp>

namespace kelvra::KelvraZovavuURLTestService {
namespace {

using Json = nlohmann::json;

std::string utf8(const QString& text) { return text.toStdString(); }

// An empty name counts as no interface. Outbound binding and route detection both ask here, so
// they cannot disagree.
bool hasInterface(const std::optional<QString>& interfaceName) { return interfaceName && !interfaceName->isEmpty(); }

Json group(const QString& tag, const Json& members, const QString& testURL, const char* interval, const char* idleTimeout)
{
    return { { "type", "urltest" }, { "tag", utf8(tag) }, { "outbounds", members }, { "url", utf8(testURL) },
        { "interval", interval }, { "idle_timeout", idleTimeout } };
}

Json groups(const QList<URLTestEntry>& entries, bool perProfileGroups, const QString& testURL, bool authenticated)
{
    Json result = Json::array();
    // The authenticated layout wins when both flags are set.
    if (authenticated) {
        Json members = Json::array();
        for (const URLTestEntry& entry : entries) {
            members.push_back(utf8(entry.tag));
        }
        result.push_back(group(authenticatedGroupTag, members, testURL, "1h", "1h"));
    } else if (perProfileGroups) {
        for (const URLTestEntry& entry : entries) {
            result.push_back(makeSingleGroup(entry, testURL));
        }
    } else {
        // Ten entries give the starts 0, 4 and 8, so three groups with 4, 4 and 2 members.
        for (qsizetype start = 0; start < entries.size(); start += 4) {
            result.push_back(makeChunkGroup(start, entries, testURL));
        }
    }
    return result;
}

Json withInterface(Json outbound, const std::optional<QString>& interfaceName)
{
    if (hasInterface(interfaceName)) {
        outbound["bind_interface"] = utf8(*interfaceName);
    }
    return outbound;
}

} // namespace

QString makeCoreConfiguration(const QList<URLTestEntry>& entries, bool perProfileGroups, bool withGroups,
    const QString& testURL, const std::optional<QString>& interfaceName, bool authenticated)
{
    // first() needs a non-empty list; the base is used for nothing but its log member.
    const Json base = KelvraVlessToRoziRudConverter::configuration(entries.first().parsed);
    Json outbounds = Json::array();
    for (const URLTestEntry& entry : entries) {
        if (auto outbound = makeProfileOutbound(entry, interfaceName)) {
            outbounds.push_back(std::move(*outbound));
        }
    }
    if (withGroups) {
        for (Json& item : groups(entries, perProfileGroups, testURL, authenticated)) {
            outbounds.push_back(std::move(item));
        }
    }
    // The direct outbound is bound as well, because it is the route's final target and would
    // otherwise leave by another interface than the profiles.
    outbounds.push_back(withInterface({ { "type", "direct" }, { "tag", "direct" } }, interfaceName));
    outbounds.push_back({ { "type", "block" }, { "tag", "block" } });

    Json document = Json::object();
    if (const auto log = base.find("log"); log != base.end()) {
        document["log"] = *log;
    }
    document["inbounds"] = Json::array();
    document["outbounds"] = std::move(outbounds);
    document["dns"] = { { "servers", Json::array({ { { "type", "local" }, { "tag", "local" } } }) }, { "final", "local" } };
    // Automatic detection is on exactly when no interface was given, so it never competes with an
    // explicit bind_interface.
    document["route"] = { { "auto_detect_interface", !hasInterface(interfaceName) }, { "rules", Json::array() }, { "final", "direct" } };
    document["experimental"] = { { "cache_file", { { "enabled", false } } } };
    return CanonicalJson::writeText(document);
}

std::optional<Json> makeProfileOutbound(const URLTestEntry& entry, const std::optional<QString>& interfaceName)
{
    const Json base = KelvraVlessToRoziRudConverter::configuration(entry.parsed);
    const auto outbounds = base.find("outbounds");
    if (outbounds == base.end() || !outbounds->is_array()) {
        return std::nullopt;
    }
    for (const Json& item : *outbounds) {
        // An item that is no object yields its own end iterator, so the next test skips it before
        // anything is dereferenced.
        const auto type = item.is_object() ? item.find("type") : item.end();
        if (type == item.end() || !type->is_string() || *type != "vless") {
            continue;
        }
        Json outbound = item;
        outbound["tag"] = utf8(entry.tag);
        return withInterface(std::move(outbound), interfaceName);
    }
    return std::nullopt;
}

Json makeSingleGroup(const URLTestEntry& entry, const QString& testURL)
{
    return group(singleGroupTagPrefix + entry.tag, Json::array({ utf8(entry.tag) }), testURL, "1s", "30s");
}

Json makeChunkGroup(qsizetype start, const QList<URLTestEntry>& entries, const QString& testURL)
{
    Json members = Json::array();
    // The bound is clipped to the list: start 8 of ten entries takes the indexes 8 and 9.
    for (qsizetype i = start; i < std::min(start + 4, entries.size()); ++i) {
        members.push_back(utf8(entries[i].tag));
    }
    // start must be a multiple of four, or two chunks could share an index: 4 and 5 both give 1.
    // The measurement code computes the same tag on its own to address the group, so both must
    // change together.
    return group(chunkGroupTagPrefix + QString::number(start / 4), members, testURL, "1s", "30s");
}

} // namespace kelvra::KelvraZovavuURLTestService

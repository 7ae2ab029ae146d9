/*
 * Downloads a server list and turns loosely typed JSON into server profiles, then into the region
 * items shown to the user. Both public fetches share one coroutine that sends the request and
 * hands the answer to parseServerList, which reads it item by item and filters the results. The
 * naming steps are separate: regionItem makes one item from one profile, and
 * numberDuplicateCountries needs the complete list, because it counts countries before it numbers
 * any. Nothing is kept between calls, so callers own the client and the results.
 */
#include "ApplicationLibrary/catalog/KelvraProfileService.h"

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/catalog/KelvraCountryCatalog.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/JsonMembers.h"
#include "Library/core/JsonNumbers.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

namespace kelvra::KelvraProfileService {
namespace {

using Json = nlohmann::json;

// The value of the first key holding a value that `read` accepts.
template <typename T, typename Read>
std::optional<T> firstOf(const Json& item, std::initializer_list<const char*> keys, Read read)
{
    for (const char* key : keys) {
        const auto it = item.find(key);
        if (it == item.end()) {
            continue;
        }
        // A key that is present with an unaccepted value does not end the search; the next key
        // gets its turn. Key order is therefore a priority order.
        if (std::optional<T> value = read(*it)) {
            return value;
        }
    }
    return std::nullopt;
}

// A number (its integer part) or a text of an optional sign and digits; anything that is
// not a finite value of 64 bits counts as absent.
std::optional<qint64> port(const Json& value)
{
    if (value.is_number()) {
        return JsonNumbers::int64(value, JsonNumbers::Fraction::truncate);
    }
    if (value.is_string()) {
        // The pattern must cover the whole text, because toLongLong alone would also accept
        // surrounding whitespace: "443" reads as 443, while " 443" and "443.5" count as absent.
        static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
        const QString digits = QString::fromStdString(value.get<std::string>());
        if (!decimal.match(digits).hasMatch()) {
            return std::nullopt;
        }
        bool ok = false;
        const qint64 number = digits.toLongLong(&ok);
        // Digits that overflow 64 bits count as absent. The port range is not checked here, so
        // "70000" reads as 70000 and is judged later by hasUsableEndpoint.
        return ok ? std::optional(number) : std::nullopt;
    }
    return std::nullopt;
}

bool hasUsableEndpoint(const KelvraServerProfile& profile)
{
    // A non-empty link is enough whatever the probe fields hold; without one, both host and port
    // must be present and the port in range.
    return !profile.vlessUri.isEmpty()
        || (profile.probeHost && !profile.probeHost->isEmpty() && profile.probePort && *profile.probePort >= 1
            && *profile.probePort <= 65535);
}

const Json* serverArray(const Json& answer)
{
    // The first key holding an array wins even if that array is empty: with "profiles" as [] and a
    // filled "servers", the result is the empty list. The returned pointer refers into the answer
    // and lives no longer than it.
    for (const char* key : { "profiles", "servers", "items", "data" }) {
        const auto it = answer.find(key);
        if (it != answer.end() && it->is_array()) {
            return &*it;
        }
    }
    return nullptr;
}

// The path and token are taken by value so they stay in the coroutine frame across suspension. The
// client is held by reference and must outlive the task.
QCoro::Task<QList<KelvraServerProfile>> fetch(KelvraApiClient& client, QString path, QString bearerToken, CancellationToken cancel)
{
    const KelvraApiClient::Headers headers { { "X-Kelvra-Install-Id", KelvraInstallId::value().toUtf8() } };
    Json answer = co_await client.get(client.apiUrl(path), bearerToken, headers, cancel);
    // A list of thousands of servers is read on a worker thread, so the event loop is not
    // held for it; a short one costs less than the hop.
    constexpr size_t kLargeList = 500;
    const Json* items = answer.is_object() ? serverArray(answer) : nullptr;
    if (!items || items->size() < kLargeList) {
        // An answer without a server array also ends here and gives an empty list, not an error.
        co_return parseServerList(answer);
    }
    // Moving the answer into the lambda spares a copy of a large document; the items pointer must
    // not be used after this.
    co_return co_await BlockingIO::run([answer = std::move(answer)] { return parseServerList(answer); });
}

// Both Chinese variants share one name, and languages without a case of their own get the English
// name.
QString localizedName(const KelvraCountry& country, KelvraLanguage language)
{
    switch (language.value()) {
    case KelvraLanguage::ru:
        return country.nameRu;
    case KelvraLanguage::zh:
    case KelvraLanguage::zhHant:
        return country.nameZh;
    case KelvraLanguage::ja:
        return country.japaneseName();
    default:
        return country.nameEn;
    }
}

} // namespace

QCoro::Task<QList<KelvraServerProfile>> fetchServers(KelvraApiClient& client, CancellationToken cancel)
{
    return fetch(client, QStringLiteral("/api/v2/servers"), QString(), std::move(cancel));
}

QCoro::Task<QList<KelvraServerProfile>> fetchVpnProfiles(KelvraApiClient& client, QString bearerToken, CancellationToken cancel)
{
    return fetch(client, QStringLiteral("/api/v2/vpn/profiles"), std::move(bearerToken), std::move(cancel));
}

std::optional<KelvraServerProfile> parseServerProfile(const nlohmann::json& item)
{
    if (!item.is_object()) {
        return std::nullopt;
    }
    KelvraServerProfile profile;
    profile.countryName = firstOf<QString>(item, { "country", "country_name", "name" }, JsonMembers::asString).value_or(QString());
    profile.vlessUri = firstOf<QString>(item, { "vless_uri", "config_url", "url" }, JsonMembers::asString).value_or(QString());
    profile.countryCode = firstOf<QString>(item, { "country_code" }, JsonMembers::asString);
    if (profile.countryCode) {
        profile.countryCode = profile.countryCode->toLower();
    }
    profile.probeHost = firstOf<QString>(item, { "probe_host" }, JsonMembers::asString);
    profile.probePort = firstOf<qint64>(item, { "probe_port" }, port);
    profile.serverLoadMbps = firstOf<double>(item, { "server_load_mbps" }, JsonMembers::asNumber);
    profile.serverLoadLevel = firstOf<QString>(item, { "server_load_level" }, JsonMembers::asString);
    // Must come after the country fields, since they are the fallbacks: an item with only
    // "country_code": "DE" gets the id "de". Two such items share that id, so parseServerList
    // keeps at most one of them.
    profile.id = firstOf<QString>(item, { "id" }, JsonMembers::asString).value_or(profile.countryCode.value_or(profile.countryName));
    profile.probeServerName = firstOf<QString>(item, { "probe_server_name" }, JsonMembers::asString);
    return profile;
}

QList<KelvraServerProfile> parseServerList(const nlohmann::json& answer)
{
    QList<KelvraServerProfile> profiles;
    const Json* items = answer.is_object() ? serverArray(answer) : nullptr;
    if (!items) {
        return profiles;
    }
    QSet<QString> seen;
    for (const Json& item : *items) {
        std::optional<KelvraServerProfile> profile = parseServerProfile(item);
        if (!profile || profile->id.isEmpty() || seen.contains(profile->id)) {
            continue;
        }
        // Seen even when dropped below, so a later item with this id cannot take its place.
        seen.insert(profile->id);
        if (hasUsableEndpoint(*profile)) {
            profiles.append(std::move(*profile));
        }
    }
    return profiles;
}

KelvraRegionItem regionItem(const KelvraServerProfile& profile, KelvraLanguage language)
{
    const QString baseName = profile.baseCountryName();
    KelvraRegionItem item;
    // The catalog's code replaces the one the server sent, so items matched to the same country
    // share a code and are numbered together.
    if (const std::optional<KelvraCountry> country = KelvraCountryCatalog::match(baseName, profile.countryCode)) {
        item.countryCode = country->code;
        item.flagEmoji = country->flag;
        item.countryName = localizedName(*country, language);
    } else {
        // Without a country code the profile's id stands in, so unknown countries are not all
        // grouped under one empty code when duplicates are counted. The flag stays unset.
        item.countryCode = profile.countryCode.value_or(profile.id).toLower();
        item.countryName = baseName;
    }
    item.server = profile;
    return item;
}

QList<KelvraRegionItem> numberDuplicateCountries(QList<KelvraRegionItem> items)
{
    // The first pass counts, the second numbers, because the first item of a country must already
    // know that another follows. Codes de, fr, de give "Germany 1", "France", "Germany 2". Running
    // it on its own result would append a second number.
    QHash<QString, int> counts;
    for (const KelvraRegionItem& item : std::as_const(items)) {
        ++counts[item.countryCode];
    }
    QHash<QString, int> numbers;
    for (KelvraRegionItem& item : items) {
        if (counts.value(item.countryCode) > 1) {
            item.countryName += QLatin1Char(' ') + QString::number(++numbers[item.countryCode]);
        }
    }
    return items;
}

} // namespace kelvra::KelvraProfileService

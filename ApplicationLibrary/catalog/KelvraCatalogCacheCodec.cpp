#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"

#include "Library/core/CanonicalJson.h"
#include "Library/core/JsonError.h"
#include "Library/core/JsonMembers.h"
#include "Library/core/JsonNumbers.h"
#include "Library/core/Sha256.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace kelvra::KelvraCatalogCacheCodec {
namespace {

using Json = nlohmann::json;

// A JSON number that is a whole number of 64 bits (1.0 counts, 1.5 does not).
std::optional<qint64> wholeNumber(const Json& value) { return JsonNumbers::int64(value, JsonNumbers::Fraction::refuse); }

// Missing and null: absent. A present value that `read` refuses: `ok` turns false.
template <typename T, typename Read>
std::optional<T> optionalMember(const Json& object, const char* key, bool& ok, Read read)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    std::optional<T> value = read(*it);
    ok = ok && value.has_value();
    return value;
}

void putText(Json& json, const char* key, const std::optional<QString>& value)
{
    if (value) {
        json[key] = value->toStdString();
    }
}

Json entryJson(const KelvraServerProfile& entry)
{
    Json json = {
        { "id", entry.id.toStdString() },
        { "countryName", entry.countryName.toStdString() },
        { "vlessUri", entry.vlessUri.toStdString() },
    };
    putText(json, "countryCode", entry.countryCode);
    putText(json, "probeHost", entry.probeHost);
    putText(json, "probeServerName", entry.probeServerName);
    putText(json, "serverLoadLevel", entry.serverLoadLevel);
    if (entry.probePort) {
        json["probePort"] = *entry.probePort;
    }
    if (entry.serverLoadMbps) {
        if (!std::isfinite(*entry.serverLoadMbps)) {
            throw JsonError::notFiniteServerLoad();
        }
        json["serverLoadMbps"] = *entry.serverLoadMbps;
    }
    return json;
}

std::optional<KelvraServerProfile> entryFromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    const std::optional<QString> id = JsonMembers::string(json, "id");
    const std::optional<QString> countryName = JsonMembers::string(json, "countryName");
    const std::optional<QString> vlessUri = JsonMembers::string(json, "vlessUri");
    if (!id || !countryName || !vlessUri) {
        return std::nullopt;
    }
    bool ok = true;
    KelvraServerProfile entry;
    entry.id = *id;
    entry.countryName = *countryName;
    entry.vlessUri = *vlessUri;
    entry.countryCode = optionalMember<QString>(json, "countryCode", ok, JsonMembers::asString);
    entry.probeHost = optionalMember<QString>(json, "probeHost", ok, JsonMembers::asString);
    entry.probePort = optionalMember<qint64>(json, "probePort", ok, wholeNumber);
    entry.probeServerName = optionalMember<QString>(json, "probeServerName", ok, JsonMembers::asString);
    entry.serverLoadMbps = optionalMember<double>(json, "serverLoadMbps", ok, JsonMembers::asNumber);
    entry.serverLoadLevel = optionalMember<QString>(json, "serverLoadLevel", ok, JsonMembers::asString);
    return ok ? std::optional(std::move(entry)) : std::nullopt;
}

std::optional<Envelope> envelopeFromBytes(const QByteArray& bytes)
{
    const Json json = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto version = json.find("version");
    const auto savedAt = json.find("savedAtMs");
    const std::optional<QString> owner = JsonMembers::string(json, "ownerID");
    const std::optional<QString> sha256 = JsonMembers::string(json, "sha256");
    const std::optional<QString> entries = JsonMembers::string(json, "entries");
    if (version == json.end() || savedAt == json.end() || !owner || !sha256 || !entries) {
        return std::nullopt;
    }
    const std::optional<qint64> versionNumber = wholeNumber(*version);
    const std::optional<qint64> savedAtMs = wholeNumber(*savedAt);
    const auto decoded = QByteArray::fromBase64Encoding(entries->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!versionNumber || !savedAtMs || !decoded) {
        return std::nullopt;
    }
    return Envelope { *versionNumber, *owner, *savedAtMs, *sha256, *decoded };
}

// A difference that does not fit in 64 bits lies far beyond either bound.
bool isWithinTimeWindow(qint64 savedAtMs, qint64 nowMs)
{
    qint64 difference = 0;
    if (savedAtMs > nowMs) {
        return !__builtin_sub_overflow(savedAtMs, nowMs, &difference) && difference <= kMaximumFutureMs;
    }
    return !__builtin_sub_overflow(nowMs, savedAtMs, &difference) && difference <= kMaximumAgeMs;
}

} // namespace

QString digest(const QByteArray& entries, const QString& ownerID, qint64 savedAtMs)
{
    QByteArray input = QByteArrayLiteral("kelvra.catalog.v1\n") + ownerID.toUtf8() + '\n' + QByteArray::number(savedAtMs) + '\n';
    input += entries;
    return Sha256::hex(input);
}

QByteArray encode(const QList<KelvraServerProfile>& profiles, const QString& ownerID, qint64 nowMs)
{
    Json list = Json::array();
    for (const KelvraServerProfile& profile : profiles) {
        list.push_back(entryJson(profile));
    }
    const QByteArray entries = CanonicalJson::write(list);
    return CanonicalJson::write(Json {
        { "version", 1 },
        { "ownerID", ownerID.toStdString() },
        { "savedAtMs", nowMs },
        { "sha256", digest(entries, ownerID, nowMs).toStdString() },
        { "entries", entries.toBase64().toStdString() },
    });
}

std::optional<QList<KelvraServerProfile>> decode(const QByteArray& bytes, const QString& ownerID, qint64 nowMs)
{
    if (ownerID.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<Envelope> envelope = envelopeFromBytes(bytes);
    if (!envelope || envelope->version != 1 || envelope->ownerID != ownerID || !isWithinTimeWindow(envelope->savedAtMs, nowMs)
        || digest(envelope->entries, envelope->ownerID, envelope->savedAtMs) != envelope->sha256) {
        return std::nullopt;
    }
    const Json list = Json::parse(envelope->entries.begin(), envelope->entries.end(), nullptr, false);
    if (!list.is_array() || list.empty()) {
        return std::nullopt;
    }
    QList<KelvraServerProfile> profiles;
    for (const Json& item : list) {
        std::optional<KelvraServerProfile> entry = entryFromJson(item);
        if (!entry) {
            return std::nullopt;
        }
        profiles.append(std::move(*entry));
    }
    return profiles;
}

} // namespace kelvra::KelvraCatalogCacheCodec

/*
 * Converts the store's lookup answer and the cached listing between JSON and plain structures.
 * Response and Cached both read their entries through Listing::fromJson, so a fresh answer and a
 * remembered one pass the same checks. Every reading problem raised here is a DomainError from
 * storeAnswerUnreadable that names the offending part.
 */
#include "ApplicationLibrary/home/store/KelvraAppStoreLookup.h"

#include "Library/core/DomainError.h"
#include "Library/core/JsonMembers.h"

#include <nlohmann/json.hpp>

namespace kelvra::KelvraAppStoreLookup {
namespace {

DomainError storeAnswerUnreadable(const QString& what)
{
    return DomainError(QStringLiteral("KelvraAppUpdate"), 1, QStringLiteral("The store's answer cannot be read: %1").arg(what));
}

QString requiredString(const nlohmann::json& object, const char* key)
{
    // Checked before the member lookup, so an array element such as 5 is reported as "not an
    // object" rather than as a missing key.
    if (!object.is_object()) {
        throw storeAnswerUnreadable(QStringLiteral("not an object"));
    }
    const std::optional<QString> value = JsonMembers::string(object, key);
    if (!value) {
        throw storeAnswerUnreadable(QString::fromLatin1(key));
    }
    return *value;
}

} // namespace

Listing Listing::fromJson(const nlohmann::json& json)
{
    Listing listing;
    listing.bundleId = requiredString(json, "bundleId");
    listing.version = requiredString(json, "version");
    listing.trackViewUrl = requiredString(json, "trackViewUrl");
    // A missing key and an explicit null both leave the field without a value; a value of another
    // type, such as the number 15, is an error instead of being ignored.
    if (const nlohmann::json* minimum = JsonMembers::find(json, "minimumOsVersion"); minimum && !minimum->is_null()) {
        listing.minimumOsVersion = JsonMembers::asString(*minimum);
        if (!listing.minimumOsVersion) {
            throw storeAnswerUnreadable(QStringLiteral("minimumOsVersion"));
        }
    }
    return listing;
}

// Writes the same keys fromJson reads, leaving out an unset minimum so that it reads back as
// unset.
nlohmann::json Listing::toJson() const
{
    nlohmann::json json = { { "bundleId", bundleId.toStdString() }, { "version", version.toStdString() },
        { "trackViewUrl", trackViewUrl.toStdString() } };
    if (minimumOsVersion) {
        json["minimumOsVersion"] = minimumOsVersion->toStdString();
    }
    return json;
}

Response Response::fromJson(const nlohmann::json& json)
{
    const nlohmann::json* results = JsonMembers::find(json, "results");
    if (!results || !results->is_array()) {
        throw storeAnswerUnreadable(QStringLiteral("results"));
    }
    Response response;
    // An empty array is a valid answer with no listings. An exception from one element leaves the
    // function at once, and the listings read so far are discarded.
    for (const nlohmann::json& element : *results) {
        response.results.append(Listing::fromJson(element));
    }
    return response;
}

Cached Cached::fromJson(const nlohmann::json& json)
{
    Cached cached;
    cached.country = requiredString(json, "country");
    const nlohmann::json* listing = JsonMembers::find(json, "listing");
    if (!listing) {
        throw storeAnswerUnreadable(QStringLiteral("listing"));
    }
    // A listing that is null or not an object is rejected inside this call by its first required
    // key.
    cached.listing = Listing::fromJson(*listing);
    return cached;
}

nlohmann::json Cached::toJson() const
{
    // nlohmann::json turns a braced list into an object when each element is a pair starting with
    // a string, as here.
    return { { "country", country.toStdString() }, { "listing", listing.toJson() } };
}

} // namespace kelvra::KelvraAppStoreLookup

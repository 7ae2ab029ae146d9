#pragma once
// What the application store's lookup answers, and the listing remembered from it: outside
// input, read strictly. Keys match exactly (case included); unknown keys are ignored.

#include <QList>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra::KelvraAppStoreLookup {

// One listing of the lookup answer, and the payload of the cache.
struct Listing {
    QString bundleId;
    QString version;
    QString trackViewUrl;
    std::optional<QString> minimumOsVersion;

    // Throws DomainError when a required key is missing, null or not a string, or
    // "minimumOsVersion" is present, not null and not a string.
    static Listing fromJson(const nlohmann::json& json);
    // "minimumOsVersion" only when it has a value.
    nlohmann::json toJson() const;
    bool operator==(const Listing&) const = default;
};

// The lookup answer: "results" must be an array, and one bad listing fails all.
struct Response {
    QList<Listing> results;

    static Response fromJson(const nlohmann::json& json);
    bool operator==(const Response&) const = default;
};

// The remembered answer, for the store country it was looked up in.
struct Cached {
    QString country;
    Listing listing;

    static Cached fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    bool operator==(const Cached&) const = default;
};

} // namespace kelvra::KelvraAppStoreLookup

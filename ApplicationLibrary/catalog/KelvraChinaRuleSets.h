#pragma once
// The downloaded geosite and geoip rule-set files of one direct country (the name keeps the
// word China for every country) with their recorded digests.

#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra {

struct KelvraChinaRuleSets {
    // Names the repository revisions the files came from; never empty in a usable record.
    QString revision;
    QString geositePath;
    QString geoipPath;
    // 64 lower-case hexadecimal digits.
    QString geositeSHA256;
    QString geoipSHA256;

    // Reads and hashes both files again (nothing is cached), geosite first. Throws
    // KelvraRoutingError: missingChinaRules for a file that is not there, invalidRuleSet
    // for anything else that is wrong.
    void verifyFiles() const;

    nlohmann::json toJson() const;
    // Absent unless all five members are present as strings.
    static std::optional<KelvraChinaRuleSets> fromJson(const nlohmann::json& json);

    bool operator==(const KelvraChinaRuleSets&) const = default;
};

} // namespace kelvra

#pragma once
// The country whose domestic destinations go direct in country-direct mode.

#include <QString>

#include <array>
#include <optional>

namespace kelvra {

enum class KelvraDirectCountry { cn, ru, ir };

inline constexpr std::array allDirectCountries { KelvraDirectCountry::cn, KelvraDirectCountry::ru,
    KelvraDirectCountry::ir };

QString rawValue(KelvraDirectCountry country);
std::optional<KelvraDirectCountry> directCountryFromRawValue(const QString& text);

// The name under which the country's geosite rule set is published.
QString geositeFileName(KelvraDirectCountry country);

} // namespace kelvra

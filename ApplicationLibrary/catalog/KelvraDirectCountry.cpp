/*
 * Converts a direct country to and from its short text through one table, and gives the file name
 * of its geosite rule set.
 */
#include "ApplicationLibrary/catalog/KelvraDirectCountry.h"

#include "Library/core/KelvraRawValueTable.h"

namespace kelvra {
namespace {

constexpr KelvraRawValueTable<KelvraDirectCountry, 3> kDirectCountryTable { {
    std::pair { KelvraDirectCountry::cn, "cn" },
    std::pair { KelvraDirectCountry::ru, "ru" },
    std::pair { KelvraDirectCountry::ir, "ir" },
} };

} // namespace

QString rawValue(KelvraDirectCountry country) { return kDirectCountryTable.rawValue(country); }

std::optional<KelvraDirectCountry> directCountryFromRawValue(const QString& text) { return kDirectCountryTable.fromRawValue(text); }

// The name cannot be built from the raw value, because cn lacks the "category-" part the others
// have. A new country needs a case here, a table row and a larger table size.
QString geositeFileName(KelvraDirectCountry country)
{
    switch (country) {
    case KelvraDirectCountry::cn: return QStringLiteral("geosite-cn.srs");
    case KelvraDirectCountry::ru: return QStringLiteral("geosite-category-ru.srs");
    case KelvraDirectCountry::ir: return QStringLiteral("geosite-category-ir.srs");
    }
    return {};
}

} // namespace kelvra

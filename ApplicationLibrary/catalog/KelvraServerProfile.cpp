/*
 * Cuts the "#" suffix off a country name: "Germany #2" gives "Germany", while "#2" stays.
 */
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"

namespace kelvra {

QString KelvraServerProfile::baseCountryName() const
{
    const qsizetype hash = countryName.indexOf(QLatin1Char('#'));
    const QString base = hash > 0 ? countryName.left(hash) : countryName;
    return base.trimmed();
}

} // namespace kelvra

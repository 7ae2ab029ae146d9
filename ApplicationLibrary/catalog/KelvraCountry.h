#pragma once
// One known country: its code, its names in the languages with texts of their own, its flag.

#include <QString>

namespace kelvra {

struct KelvraCountry {
    // Two lower-case letters.
    QString code;
    QString nameRu;
    QString nameEn;
    // Simplified Chinese.
    QString nameZh;
    QString flag;

    // From the catalog's Japanese names; the English name when it has none for the code.
    QString japaneseName() const;

    bool operator==(const KelvraCountry&) const = default;
};

} // namespace kelvra

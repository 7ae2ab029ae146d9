#pragma once
// Turns an interface language into its complete text table. English, Russian, simplified
// Chinese (also for traditional Chinese) and Japanese have whole tables; every other
// language is the English table with its list of override texts laid over a fixed set of
// fields. Safe to call from any thread.

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"

#include <QHash>
#include <QStringList>

namespace kelvra {

class KelvraStringCatalog {
public:
    using OverrideLists = QHash<KelvraLanguage, QStringList>;
    // The number of texts in every override list.
    static constexpr int overridePositions = 23;

    KelvraStringCatalog() = delete;

    static KelvraStrings strings(KelvraLanguage language);

    // `base` with the language's override list laid over it; `base` unchanged when the
    // language has no list or its list does not hold exactly 23 texts.
    static KelvraStrings applyOverrides(KelvraLanguage language, const KelvraStrings& base);
    static KelvraStrings applyOverrides(KelvraLanguage language, const KelvraStrings& base, const OverrideLists& lists);

    // The built-in override lists, built on first use.
    static const OverrideLists& overrides();
};

} // namespace kelvra

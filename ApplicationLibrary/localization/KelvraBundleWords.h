#pragma once
// Single words looked up by their English text in per-language word tables, outside the
// KelvraStrings tables. A table is a JSON object from English word to translation in the
// resource folder ":/Localization/<raw value>.lproj/" (any number of files there, so each
// area can ship its own words). A word missing everywhere shows as its English key.

#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QString>

namespace kelvra {

class KelvraBundleWords {
public:
    KelvraBundleWords() = delete;

    // In the effective interface language (read afresh from the saved choice each call).
    static QString localized(const QString& english);
    // In `language`'s folder when it exists, else as `standard` finds it; English is the
    // key itself.
    static QString localized(const QString& english, KelvraLanguage language);
    // The application's standard lookup: follows the system's language, not the saved one.
    static QString standard(const QString& english);
    // The same for a literal of a screen (UTF-8).
    static QString standard(const char* english) { return standard(QString::fromUtf8(english)); }

    // The folder of `language`'s word tables.
    static QString folder(KelvraLanguage language);
};

} // namespace kelvra

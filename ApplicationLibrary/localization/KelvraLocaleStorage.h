#pragma once
// The saved interface-language choice in the standard user defaults.

#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <optional>

namespace kelvra {

class KelvraLocaleStorage {
public:
    KelvraLocaleStorage() = delete;

    static const QString languageKey;         // "kelvra_locale.language"
    static const QString languageSelectedKey; // "kelvra_locale.language_selected"

    // The saved language; none when the key is missing, not text, or names no language
    // in any letter case (the stored value is then left as it is).
    static std::optional<KelvraLanguage> language();
    // Stores the raw value; no language removes the key.
    static void setLanguage(std::optional<KelvraLanguage> language);

    // True once the user has chosen a language in the picker; absent reads as false.
    static bool languageSelected();
    static void setLanguageSelected(bool selected);

    // The picker's choice: the language, then the selected flag.
    static void save(KelvraLanguage language);
};

} // namespace kelvra

/*
 * Keeps the chosen interface language and a separate "has chosen" flag in the user defaults.
 * Reading goes through the case-insensitive match of KelvraLanguage, so an unknown code counts as
 * no choice and the effective language falls back to the system's.
 */
#include "ApplicationLibrary/localization/KelvraLocaleStorage.h"

#include "Library/storage/UserDefaults.h"

namespace kelvra {

const QString KelvraLocaleStorage::languageKey = QStringLiteral("kelvra_locale.language");
const QString KelvraLocaleStorage::languageSelectedKey = QStringLiteral("kelvra_locale.language_selected");

std::optional<KelvraLanguage> KelvraLocaleStorage::language()
{
    return KelvraLanguage::fromIdentifier(UserDefaults::standard().string(languageKey));
}

void KelvraLocaleStorage::setLanguage(std::optional<KelvraLanguage> language)
{
    if (language) {
        UserDefaults::standard().set(languageKey, language->rawValue());
    } else {
        // Removing the language leaves the selected flag as it was; the two keys change together
        // only in save().
        UserDefaults::standard().remove(languageKey);
    }
}

bool KelvraLocaleStorage::languageSelected()
{
    return UserDefaults::standard().boolean(languageSelectedKey).value_or(false);
}

void KelvraLocaleStorage::setLanguageSelected(bool selected)
{
    UserDefaults::standard().set(languageSelectedKey, selected);
}

void KelvraLocaleStorage::save(KelvraLanguage language)
{
    setLanguage(language);
    setLanguageSelected(true);
}

} // namespace kelvra

/*
 * Builds the rows of the language picker from the shipped word tables and finds the row that a
 * stored preference selects. Codes are brought into canonical form on both sides, in
 * languageCodes() and in current(), because the match compares plain text.
 */
#include "ApplicationLibrary/settings/LanguageOption.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraPreferredLanguages.h"

#include <QDir>
#include <QLocale>

namespace kelvra {

QStringList LanguageOption::shippedCodes()
{
    QStringList codes;
    for (KelvraLanguage language : KelvraLanguage::allCases()) {
        // English is the words' own language: it needs no table to be offered.
        if (language == KelvraLanguage::en || QDir(KelvraBundleWords::folder(language)).exists()) {
            codes << language.rawValue();
        }
    }
    return languageCodes(codes);
}

QStringList LanguageOption::languageCodes(const QStringList& codes)
{
    QStringList result;
    for (const QString& entry : codes) {
        const QString code = KelvraPreferredLanguages::canonicalIdentifier(entry);
        if (!code.isEmpty() && !result.contains(code)) {
            result << code;
        }
    }
    return result;
}

QList<LanguageOption> LanguageOption::options(const QStringList& codes)
{
    QList<LanguageOption> options { { std::nullopt, KelvraBundleWords::standard(QStringLiteral("System Default")) } };
    for (const QString& code : languageCodes(codes)) {
        const QString name = QLocale(code).nativeLanguageName();
        options.append({ code, name.isEmpty() ? code : name });
    }
    return options;
}

std::optional<QString> LanguageOption::current(const std::optional<QStringList>& stored, const QList<LanguageOption>& options)
{
    // No code is also what the "System Default" row carries, so an absent or empty preference,
    // like one that matches nothing, selects that row.
    if (!stored || stored->isEmpty()) {
        return std::nullopt;
    }
    const QString preferred = KelvraPreferredLanguages::canonicalIdentifier(stored->first());
    for (const LanguageOption& option : options) {
        if (!option.code) {
            continue;
        }
        const QString& code = *option.code;
        // The separator is part of the test so that a code doesn't match a longer one that merely
        // starts alike: "en" takes "en-GB" but not "enm". Options are tried in list order and the
        // first match wins.
        if (preferred == code || preferred.startsWith(code + QLatin1Char('-')) || preferred.startsWith(code + QLatin1Char('_'))) {
            return code;
        }
    }
    return std::nullopt;
}

} // namespace kelvra

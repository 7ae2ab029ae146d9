/*
 * Maps between the language enum, its stored code, its native name and a locale. One constant
 * table, indexed by enum value, backs the names and the searches, which walk the languages in enum
 * order. The effective language is resolved in steps: the saved choice, then the program-wide
 * preference read at start-up, then the environment's locale, and English when a locale matches
 * nothing.
 */
#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include "ApplicationLibrary/localization/KelvraPreferredLanguages.h"

#include "ApplicationLibrary/localization/KelvraLocale.h"
#include "ApplicationLibrary/localization/KelvraLocaleStorage.h"

#include <QStringList>

namespace kelvra {

namespace {

struct LanguageEntry {
    const char* rawValue;
    const char* nativeName; // UTF-8, precomposed
};

// Rows must stay in the order of KelvraLanguage::Case, since entryOf indexes by enum value: `ja`
// is 9 and row 9 is {"ja", "日本語"}. A new language needs an enumerator, a row at the same place and
// a higher caseCount.
constexpr std::array<LanguageEntry, KelvraLanguage::caseCount> entries = {{
    {"en", "English"},
    {"ru", "Русский"},
    {"zh-Hans", "简体中文"},
    {"zh-Hant", "繁體中文"},
    {"es", "Español"},
    {"pt", "Português"},
    {"de", "Deutsch"},
    {"fr", "Français"},
    {"it", "Italiano"},
    {"ja", "日本語"},
    {"ko", "한국어"},
    {"ar", "العربية"},
    {"hi", "हिन्दी"},
    {"bn", "বাংলা"},
    {"id", "Bahasa Indonesia"},
    {"ms", "Bahasa Melayu"},
    {"vi", "Tiếng Việt"},
    {"th", "ไทย"},
    {"tr", "Türkçe"},
    {"fa", "فارسی"},
    {"pl", "Polski"},
    {"nl", "Nederlands"},
    {"uk", "Українська"},
    {"ro", "Română"},
    {"cs", "Čeština"},
    {"el", "Ελληνικά"},
    {"he", "עברית"},
    {"sv", "Svenska"},
    {"no", "Norsk"},
    {"da", "Dansk"},
    {"fi", "Suomi"},
    {"hu", "Magyar"},
    {"sk", "Slovenčina"},
    {"fil", "Filipino"},
    {"ur", "اردو"},
}};

const LanguageEntry& entryOf(KelvraLanguage language)
{
    return entries[language.value()];
}

} // namespace

const std::array<KelvraLanguage, KelvraLanguage::caseCount>& KelvraLanguage::allCases()
{
    static const std::array<KelvraLanguage, caseCount> cases = [] {
        std::array<KelvraLanguage, caseCount> all;
        for (int i = 0; i < caseCount; ++i) {
            // The cast relies on the enumerators running from 0 to caseCount - 1 without gaps.
            all[i] = KelvraLanguage(Case(i));
        }
        return all;
    }();
    return cases;
}

std::optional<KelvraLanguage> KelvraLanguage::fromRawValue(const QString& rawValue)
{
    for (KelvraLanguage language : allCases()) {
        if (language.rawValue() == rawValue) {
            return language;
        }
    }
    return std::nullopt;
}

std::optional<KelvraLanguage> KelvraLanguage::fromIdentifier(const std::optional<QString>& identifier)
{
    if (!identifier) {
        return std::nullopt;
    }
    for (KelvraLanguage language : allCases()) {
        // Whole codes are compared, so "ZH-hans" gives zh while a bare "zh" gives none.
        if (language.rawValue().compare(*identifier, Qt::CaseInsensitive) == 0) {
            return language;
        }
    }
    return std::nullopt;
}

KelvraLanguage KelvraLanguage::fromLocale(const KelvraLocale& locale)
{
    QString normalisedIdentifier = locale.identifier;
    normalisedIdentifier.replace(QLatin1Char('_'), QLatin1Char('-'));

    // Chinese is settled before the general search, which would compare only "zh" and stop at
    // zh-Hans. "zh-Hant_CN" is traditional by its script, "zh_TW" by its region, and "zh_CN" or a
    // bare "zh" is simplified.
    if (locale.languageCode == QLatin1String("zh")) {
        if (normalisedIdentifier.contains(QLatin1String("Hant"), Qt::CaseInsensitive)) {
            return zhHant;
        }
        static const QStringList traditionalRegions = {QStringLiteral("TW"), QStringLiteral("HK"), QStringLiteral("MO")};
        return traditionalRegions.contains(locale.regionCode.value_or(QString())) ? zhHant : zh;
    }
    const QString code = locale.languageCode.value_or(QStringLiteral("en"));
    for (KelvraLanguage language : allCases()) {
        const QStringList pieces = language.rawValue().split(QLatin1Char('-'), Qt::SkipEmptyParts);
        // The whole first piece must match, so "fi" cannot select "fil".
        if (!pieces.isEmpty() && pieces.first() == code) {
            return language;
        }
    }
    return en;
}

KelvraLanguage KelvraLanguage::system()
{
    // The program-wide choice of the engine settings stands in for the system's locale.
    if (const std::optional<QString> preferred = KelvraPreferredLanguages::atStartUp()) {
        return fromLocale(KelvraLocale::fromPosixName(*preferred));
    }
    return fromLocale(KelvraLocale::current());
}

KelvraLanguage KelvraLanguage::current()
{
    // The argument of value_or is evaluated even when a choice is saved, so the first call here
    // also fixes the start-up preference.
    return KelvraLocaleStorage::language().value_or(system());
}

QString KelvraLanguage::rawValue() const
{
    return QString::fromLatin1(entryOf(*this).rawValue);
}

QString KelvraLanguage::nativeName() const
{
    return QString::fromUtf8(entryOf(*this).nativeName);
}

} // namespace kelvra

// Interface languages: the table, the readers of raw values, the locale mapping and the
// saved choice.

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraLocale.h"
#include "ApplicationLibrary/localization/KelvraLocaleStorage.h"
#include "Library/core/FilePath.h"
#include "Library/storage/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using L = KelvraLanguage;

TEST(KelvraLanguageTest, ThirtyFiveLanguagesInTableOrder)
{
    // The expected values are written out here instead of being read from the code under test, so
    // a reordered, renamed or dropped language shows up as a difference.
    const std::tuple<L::Case, const char*, const char*> table[] = {
        {L::en, "en", "English"}, {L::ru, "ru", "Русский"}, {L::zh, "zh-Hans", "简体中文"},
        {L::zhHant, "zh-Hant", "繁體中文"}, {L::es, "es", "Español"}, {L::pt, "pt", "Português"},
        {L::de, "de", "Deutsch"}, {L::fr, "fr", "Français"}, {L::it, "it", "Italiano"}, {L::ja, "ja", "日本語"},
        {L::ko, "ko", "한국어"}, {L::ar, "ar", "العربية"}, {L::hi, "hi", "हिन्दी"}, {L::bn, "bn", "বাংলা"},
        {L::id, "id", "Bahasa Indonesia"}, {L::ms, "ms", "Bahasa Melayu"}, {L::vi, "vi", "Tiếng Việt"},
        {L::th, "th", "ไทย"}, {L::tr, "tr", "Türkçe"}, {L::fa, "fa", "فارسی"}, {L::pl, "pl", "Polski"},
        {L::nl, "nl", "Nederlands"}, {L::uk, "uk", "Українська"}, {L::ro, "ro", "Română"},
        {L::cs, "cs", "Čeština"}, {L::el, "el", "Ελληνικά"}, {L::he, "he", "עברית"}, {L::sv, "sv", "Svenska"},
        {L::no, "no", "Norsk"}, {L::da, "da", "Dansk"}, {L::fi, "fi", "Suomi"}, {L::hu, "hu", "Magyar"},
        {L::sk, "sk", "Slovenčina"}, {L::fil, "fil", "Filipino"}, {L::ur, "ur", "اردو"},
    };
    const auto& all = KelvraLanguage::allCases();
    // Stops the test on a length mismatch, because the loop reads `table` by the index of the
    // other list and would run past its end.
    ASSERT_EQ(all.size(), std::size(table));
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& [value, raw, native] = table[i];
        EXPECT_EQ(all[i], KelvraLanguage(value)) << raw;
        EXPECT_EQ(all[i].rawValue(), QString::fromUtf8(raw));
        EXPECT_EQ(all[i].nativeName(), QString::fromUtf8(native));
        // Native names are stored precomposed.
        EXPECT_EQ(all[i].nativeName(), all[i].nativeName().normalized(QString::NormalizationForm_C)) << raw;
    }
}

TEST(KelvraLanguageTest, RawValueIsExactWhileIdentifierIgnoresCase)
{
    EXPECT_EQ(KelvraLanguage::fromRawValue(QStringLiteral("zh-Hans")), KelvraLanguage(L::zh));
    EXPECT_EQ(KelvraLanguage::fromRawValue(QStringLiteral("fil")), KelvraLanguage(L::fil));
    EXPECT_EQ(KelvraLanguage::fromRawValue(QStringLiteral("ZH-Hans")), std::nullopt);
    // The enumerator is called zh but its raw value is "zh-Hans", so the short code is not found.
    // An empty string gives no language either, instead of a default.
    EXPECT_EQ(KelvraLanguage::fromRawValue(QStringLiteral("zh")), std::nullopt);
    EXPECT_EQ(KelvraLanguage::fromRawValue(QString()), std::nullopt);

    // The lenient reader accepts any mix of case but still needs the full raw value. Unknown text,
    // an empty string and a missing value all come back as no language, which leaves the fallback
    // to the caller.
    EXPECT_EQ(KelvraLanguage::fromIdentifier(QStringLiteral("ZH-Hans")), KelvraLanguage(L::zh));
    EXPECT_EQ(KelvraLanguage::fromIdentifier(QStringLiteral("ZH-HANT")), KelvraLanguage(L::zhHant));
    EXPECT_EQ(KelvraLanguage::fromIdentifier(QStringLiteral("En")), KelvraLanguage(L::en));
    EXPECT_EQ(KelvraLanguage::fromIdentifier(QStringLiteral("FIL")), KelvraLanguage(L::fil));
    EXPECT_EQ(KelvraLanguage::fromIdentifier(QStringLiteral("xx")), std::nullopt);
    EXPECT_EQ(KelvraLanguage::fromIdentifier(QStringLiteral("")), std::nullopt);
    EXPECT_EQ(KelvraLanguage::fromIdentifier(std::nullopt), std::nullopt);
}

TEST(KelvraLanguageTest, LocalesMapToLanguages)
{
    // Chinese is decided by script first and region second: zh-Hant_CN is Traditional despite its
    // region, zh_TW, zh_HK and zh_MO are Traditional by region, and plain zh or zh_SG is
    // Simplified. Other codes must match as they stand, with no aliases: nb does not reach
    // Norwegian "no", iw does not reach "he", and tl does not reach "fil". The Hong Kong region in
    // yue_HK has no effect because the language is not zh. Whatever matches nothing becomes
    // English.
    const std::pair<const char*, L::Case> cases[] = {
        {"ru_RU.UTF-8", L::ru},   {"ru_RU", L::ru},         {"zh-Hans_CN", L::zh},    {"zh_CN.UTF-8", L::zh},
        {"zh_TW.UTF-8", L::zhHant}, {"zh_HK", L::zhHant},   {"zh_MO", L::zhHant},     {"zh-Hant", L::zhHant},
        {"zh-Hant_CN", L::zhHant}, {"zh_Hant_TW", L::zhHant}, {"zh", L::zh},          {"zh_SG", L::zh},
        {"fil_PH", L::fil},       {"nb_NO.UTF-8", L::en},   {"pt_BR.UTF-8", L::pt},   {"pt_PT", L::pt},
        {"en_GB.UTF-8", L::en},   {"de_DE@euro", L::de},    {"fr_CA", L::fr},         {"ja_JP.eucJP", L::ja},
        {"uk_UA", L::uk},         {"sr_RS@latin", L::en},   {"iw_IL", L::en},         {"tl_PH", L::en},
        {"yue_HK", L::en},        {"ca_ES", L::en},         {"C", L::en},             {"POSIX", L::en},
        {"C.UTF-8", L::en},       {"", L::en},
    };
    for (const auto& [name, expected] : cases) {
        // Each name goes through both stages, the split into parts and then the mapping, so a
        // failure here can come from either. The tests below take the stages one at a time.
        const KelvraLocale locale = KelvraLocale::fromPosixName(QString::fromLatin1(name));
        EXPECT_EQ(KelvraLanguage::fromLocale(locale), KelvraLanguage(expected)) << name;
    }
}

TEST(KelvraLanguageTest, LocaleMappingUsesIdentifierLanguageAndRegionAsGiven)
{
    // The pure mapping, fed the three parts directly.
    EXPECT_EQ(KelvraLanguage::fromLocale({QStringLiteral("zh_hant"), QStringLiteral("zh"), std::nullopt}), KelvraLanguage(L::zhHant));
    // Regions are compared with their case, so "tw" is not Taiwan and the result stays Simplified.
    EXPECT_EQ(KelvraLanguage::fromLocale({QStringLiteral("zh"), QStringLiteral("zh"), QStringLiteral("tw")}), KelvraLanguage(L::zh));
    // Without a language code the region alone decides nothing, so TW gives English.
    EXPECT_EQ(KelvraLanguage::fromLocale({QStringLiteral("x"), std::nullopt, QStringLiteral("TW")}), KelvraLanguage(L::en));
    // The code is compared with the first piece of each raw value: "zh" never reaches zh-Hans
    // this way, and a case-different code matches nothing.
    EXPECT_EQ(KelvraLanguage::fromLocale({QStringLiteral("RU"), QStringLiteral("RU"), std::nullopt}), KelvraLanguage(L::en));
}

TEST(KelvraLocaleTest, PosixNamesSplitIntoTheirParts)
{
    // The encoding after the dot is dropped before the split, so it appears in neither the
    // identifier nor the region.
    const KelvraLocale taiwan = KelvraLocale::fromPosixName(QStringLiteral("zh_TW.UTF-8"));
    EXPECT_EQ(taiwan.identifier, QStringLiteral("zh_TW"));
    EXPECT_EQ(taiwan.languageCode, QStringLiteral("zh"));
    EXPECT_EQ(taiwan.regionCode, QStringLiteral("TW"));

    // Only the underscore starts the region. The script after the hyphen stays in the identifier,
    // where the mapping to Traditional Chinese finds it.
    const KelvraLocale script = KelvraLocale::fromPosixName(QStringLiteral("zh-Hant_CN"));
    EXPECT_EQ(script.identifier, QStringLiteral("zh-Hant_CN"));
    EXPECT_EQ(script.regionCode, QStringLiteral("CN"));

    // "C" names no language, so the code is absent and not the text "C".
    const KelvraLocale c = KelvraLocale::fromPosixName(QStringLiteral("C"));
    EXPECT_EQ(c.languageCode, std::nullopt);
    EXPECT_EQ(c.regionCode, std::nullopt);

    const KelvraLocale bare = KelvraLocale::fromPosixName(QStringLiteral("fil"));
    EXPECT_EQ(bare.languageCode, QStringLiteral("fil"));
    EXPECT_EQ(bare.regionCode, std::nullopt);
}

TEST(KelvraLocaleTest, EnvironmentPrecedenceIsLcAllThenLcMessagesThenLang)
{
    // Empty values count as not set, so the lookup passes over both and reaches LANG. The steps
    // below then fill in the stronger variables one by one while the weaker ones keep their
    // values.
    qputenv("LC_ALL", "");
    qputenv("LC_MESSAGES", "");
    qputenv("LANG", "de_DE.UTF-8");
    EXPECT_EQ(KelvraLanguage::system(), KelvraLanguage(L::de));
    qputenv("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(KelvraLanguage::system(), KelvraLanguage(L::ja));
    qputenv("LC_ALL", "zh_HK.UTF-8");
    EXPECT_EQ(KelvraLanguage::system(), KelvraLanguage(L::zhHant));
    // A "C" in the strongest variable is not skipped in favour of the Japanese and German values
    // beneath it: it decides, and gives English.
    qputenv("LC_ALL", "C");
    EXPECT_EQ(KelvraLanguage::system(), KelvraLanguage(L::en));
    // With nothing set at all the answer is again English. These variables belong to the whole
    // process, so the test ends with them unset, not with values a later test might pick up.
    qunsetenv("LC_ALL");
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANG");
    EXPECT_EQ(KelvraLanguage::system(), KelvraLanguage(L::en));
}

// Starts each storage test with Russian as the system language. As Russian is not the English
// default, a result of Russian shows that the system locale was really consulted.
class KelvraLocaleStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", "ru_RU.UTF-8");
    }
    static QJsonObject savedFile()
    {
        // Pending changes are written out first; the file read below could otherwise be older than
        // the values in memory.
        UserDefaults::standard().synchronize();
        QFile file(FilePath::settingsDirectory() + QStringLiteral("/standard.json"));
        // A file that cannot be opened gives an empty object, in which every key is absent, so
        // callers see missing keys and not an error.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

TEST_F(KelvraLocaleStorageTest, NothingSavedFollowsTheSystemLocale)
{
    // Needs a store with no language in it, since SetUp prepares only the environment.
    EXPECT_EQ(KelvraLocaleStorage::language(), std::nullopt);
    EXPECT_FALSE(KelvraLocaleStorage::languageSelected());
    EXPECT_EQ(KelvraLanguage::current(), KelvraLanguage(L::ru));
}

TEST_F(KelvraLocaleStorageTest, SavingTraditionalChineseStoresItsRawValueAndTheSelectedFlag)
{
    // save() writes two things, the language and the flag that one was chosen; the setters used in
    // the next test change one each.
    KelvraLocaleStorage::save(L::zhHant);
    EXPECT_EQ(KelvraLocaleStorage::language(), KelvraLanguage(L::zhHant));
    EXPECT_TRUE(KelvraLocaleStorage::languageSelected());
    EXPECT_EQ(KelvraLanguage::current(), KelvraLanguage(L::zhHant));
    // Changing the system language after the save shows that the stored choice comes first:
    // current() stays Traditional Chinese and does not turn Japanese.
    qputenv("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(KelvraLanguage::current(), KelvraLanguage(L::zhHant));

    const QJsonObject saved = savedFile();
    EXPECT_EQ(saved.value(QStringLiteral("kelvra_locale.language")).toString(), QStringLiteral("zh-Hant"));
    // toBool gives its default for anything but a JSON boolean, so a flag written as the text
    // "true" would fail.
    EXPECT_EQ(saved.value(QStringLiteral("kelvra_locale.language_selected")).toBool(false), true);
}

TEST_F(KelvraLocaleStorageTest, WritingNoLanguageRemovesTheKeyAndKeepsTheFlag)
{
    KelvraLocaleStorage::save(L::de);
    // Removing the language leaves the flag set, so "a choice was made" and "no language stored"
    // can both be true. current() then follows LANG again, which is Russian.
    KelvraLocaleStorage::setLanguage(std::nullopt);
    EXPECT_EQ(KelvraLocaleStorage::language(), std::nullopt);
    EXPECT_TRUE(KelvraLocaleStorage::languageSelected());
    EXPECT_EQ(KelvraLanguage::current(), KelvraLanguage(L::ru));
    // The key itself must be gone from the file, not left there with an empty or null value.
    EXPECT_FALSE(savedFile().contains(QStringLiteral("kelvra_locale.language")));

    KelvraLocaleStorage::setLanguage(L::fil);
    EXPECT_EQ(UserDefaults::standard().string(QStringLiteral("kelvra_locale.language")), QStringLiteral("fil"));
    KelvraLocaleStorage::setLanguageSelected(false);
    EXPECT_FALSE(KelvraLocaleStorage::languageSelected());
}

TEST_F(KelvraLocaleStorageTest, StoredValuesAreReadIgnoringCaseAndForeignOnesAreLeftAlone)
{
    UserDefaults& defaults = UserDefaults::standard();
    // Written straight to the defaults, past the storage class, to give it a spelling that its own
    // setter would not produce.
    defaults.set(QStringLiteral("kelvra_locale.language"), QStringLiteral("ZH-HANT"));
    EXPECT_EQ(KelvraLocaleStorage::language(), KelvraLanguage(L::zhHant));

    defaults.set(QStringLiteral("kelvra_locale.language"), QStringLiteral("klingon"));
    EXPECT_EQ(KelvraLocaleStorage::language(), std::nullopt);
    EXPECT_EQ(KelvraLanguage::current(), KelvraLanguage(L::ru));
    // Reading an unknown value does not erase or replace it: it counts as no language, current()
    // falls back to Russian, and the stored text stays as it was.
    EXPECT_EQ(defaults.string(QStringLiteral("kelvra_locale.language")), QStringLiteral("klingon"));

    // Values of the wrong type are not converted. The number 7 reads as no language, and the text
    // "yes" does not count as a set flag.
    defaults.set(QStringLiteral("kelvra_locale.language"), 7);
    EXPECT_EQ(KelvraLocaleStorage::language(), std::nullopt);
    defaults.set(QStringLiteral("kelvra_locale.language_selected"), QStringLiteral("yes"));
    EXPECT_FALSE(KelvraLocaleStorage::languageSelected());
}

} // namespace
} // namespace kelvra

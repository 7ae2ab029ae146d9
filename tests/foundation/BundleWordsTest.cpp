// Bundle words: per-language word tables in the resources (this test ships French and
// Japanese ones), the English word as key and fallback.

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraLocaleStorage.h"

#include <QDir>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using L = KelvraLanguage;

class KelvraBundleWordsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", "en_US.UTF-8");
    }
};

TEST_F(KelvraBundleWordsTest, WordsComeFromEveryTableOfTheLanguageFolder)
{
    EXPECT_EQ(KelvraBundleWords::folder(L::zh), QStringLiteral(":/Localization/zh-Hans.lproj"));
    EXPECT_EQ(KelvraBundleWords::localized(QStringLiteral("Update app"), L::fr), QStringLiteral("Mettre à jour l’app"));
    EXPECT_EQ(KelvraBundleWords::localized(QStringLiteral("Routing"), L::fr), QStringLiteral("Routage"));
    // A folder whose tables lack the word answers with the English key.
    EXPECT_EQ(KelvraBundleWords::localized(QStringLiteral("Update app"), L::ja), QStringLiteral("Update app"));
}

TEST_F(KelvraBundleWordsTest, TheChosenLanguageDecidesNotTheSystemOne)
{
    // Every language but English ships word tables, so a word missing from them shows in
    // English, never in the system's language; English itself needs no tables.
    for (const KelvraLanguage language : KelvraLanguage::allCases()) {
        if (language != L::en) {
            EXPECT_TRUE(QDir(KelvraBundleWords::folder(language)).exists()) << language.rawValue().toStdString();
        }
    }
    qputenv("LANG", "ja_JP.UTF-8");
    EXPECT_EQ(KelvraBundleWords::localized(QStringLiteral("Traffic"), L::de), QStringLiteral("Traffic"));
    EXPECT_EQ(KelvraBundleWords::localized(QStringLiteral("Traffic"), L::en), QStringLiteral("Traffic"));
    EXPECT_EQ(KelvraBundleWords::standard(QStringLiteral("Traffic")), QStringLiteral("トラフィック"));
}

TEST_F(KelvraBundleWordsTest, EffectiveLanguageIsReadAfreshOnEveryLookup)
{
    EXPECT_EQ(KelvraBundleWords::localized(QStringLiteral("Traffic")), QStringLiteral("Traffic"));
    KelvraLocaleStorage::save(L::fr);
    EXPECT_EQ(KelvraBundleWords::localized(QStringLiteral("Traffic")), QStringLiteral("Trafic"));
    KelvraLocaleStorage::save(L::ja);
    EXPECT_EQ(KelvraBundleWords::localized(QStringLiteral("Traffic")), QStringLiteral("トラフィック"));
    // The standard lookup ignores the saved choice.
    EXPECT_EQ(KelvraBundleWords::standard(QStringLiteral("Traffic")), QStringLiteral("Traffic"));
}

} // namespace
} // namespace kelvra

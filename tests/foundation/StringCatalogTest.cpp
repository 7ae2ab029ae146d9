// The text catalog: whole tables, the override rule and the texts other parts rely on.

#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "tests/foundation/StringFields.h"

#include <QSet>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using L = KelvraLanguage;
using test::stringFields;

// Looks a text up by the name stringFields gives it, with a dot for nested records, as in
// "region.title". An unknown name fails the test but returns an empty string, so the caller goes
// on and reports its other fields too.
QString field(const KelvraStrings& strings, const QString& name)
{
    for (const test::StringField& f : stringFields(strings)) {
        if (f.name == name) {
            return f.text;
        }
    }
    ADD_FAILURE() << "no field " << name.toStdString();
    return {};
}

// The fields that an override list fills, one line per position.
const QStringList overriddenFields = {
    QStringLiteral("connect"), QStringLiteral("disconnect"), QStringLiteral("connecting"), QStringLiteral("disconnecting"),
    QStringLiteral("connected"), QStringLiteral("notConnected"), QStringLiteral("menuAccount"), QStringLiteral("accountTitle"),
    QStringLiteral("menuRegion"), QStringLiteral("region.title"), QStringLiteral("menuAppFilter"), QStringLiteral("appFilter.title"),
    QStringLiteral("menuPrivacy"), QStringLiteral("menuSupport"), QStringLiteral("support.title"), QStringLiteral("menuAbout"),
    QStringLiteral("menuLanguage"), QStringLiteral("languagePickerTitle"), QStringLiteral("auth.signIn"), QStringLiteral("auth.signOut"),
    QStringLiteral("auth.deleteAccount"), QStringLiteral("region.recheck"), QStringLiteral("region.excellent"),
    QStringLiteral("region.good"), QStringLiteral("region.medium"), QStringLiteral("region.slow"),
    QStringLiteral("region.unavailableQuality"),
};

TEST(KelvraStringCatalogTest, EveryLanguageYieldsATableWithNoEmptyField)
{
    for (KelvraLanguage language : KelvraLanguage::allCases()) {
        const QList<test::StringField> fields = stringFields(KelvraStringCatalog::strings(language));
        // Pins the number of fields the helper lists, so adding a field to the table needs a
        // matching change in the helper and here.
        EXPECT_EQ(fields.size(), 110);
        for (const test::StringField& f : fields) {
            // Trimmed first, so a text of spaces alone counts as empty too.
            EXPECT_FALSE(f.text.trimmed().isEmpty()) << language.rawValue().toStdString() << " " << f.name.toStdString();
            // Progress texts end in the one-character ellipsis, never three full stops.
            EXPECT_FALSE(f.text.contains(QStringLiteral("..."))) << language.rawValue().toStdString() << " " << f.name.toStdString();
        }
    }
}

TEST(KelvraStringCatalogTest, EnglishTableHasTheGivenTexts)
{
    const KelvraStrings en = KelvraStringCatalog::strings(L::en);
    // Pairs of field name and expected text, a selection across the nested records and not the
    // whole table.
    const std::pair<const char*, const char*> texts[] = {
        {"connect", "Connect"}, {"connecting", "Connecting…"}, {"disconnecting", "Disconnecting…"},
        {"checkingRegions", "Checking available regions…"}, {"connectionError", "Connection error"},
        {"menuLicense", "Open Source Licenses"}, {"menuPrivacy", "Privacy policy"}, {"regionName", "Germany"},
        {"languagePickerTitle", "Choose language"}, {"languageRussian", "Русский"}, {"languageChinese", "中文"},
        {"regionsLoading", "Regions are still loading"}, {"profileNotReady", "Profile is not ready yet"},
        {"accountTitle", "Account"}, {"accountEmail", "Email"},
        {"auth.existingCodeHint", "If you already have a code, enter it below."}, {"auth.signOutConfirm", "Sign out"},
        {"auth.deletingAccount", "Deleting account…"}, {"region.milliseconds", "ms"},
        {"region.profilesShowingCached", "Showing last available data. Could not refresh the server list."},
        {"support.vpnPermission", "System connection permission"}, {"support.signedInNo", "Signed in: no"},
        {"about.description", "Kelvra - a secure network connectivity service for stable access to internet resources"},
        {"about.licensesIntro", "Kelvra is built with the following open source components:"},
        {"appFilter.iosUnavailable", "App filtering is available on Android. On iOS, app routing is limited by the system."},
    };
    for (const auto& [name, text] : texts) {
        // The names are plain ASCII, but the texts hold an ellipsis, Cyrillic and Chinese
        // characters, so they must be read as UTF-8; Latin-1 would garble them.
        EXPECT_EQ(field(en, QString::fromLatin1(name)), QString::fromUtf8(text)) << name;
    }
    // The same text appears in two places of the interface, so the two fields must not drift
    // apart.
    EXPECT_EQ(en.menuSupport, en.support.title);
    EXPECT_EQ(en.support.contactLabel, en.about.supportLabel);
}

TEST(KelvraStringCatalogTest, BothChineseLanguagesShareOneTable)
{
    // Traditional Chinese has no wording of its own: asking for it gives a table equal in every
    // field to the simplified one.
    EXPECT_EQ(KelvraStringCatalog::strings(L::zh), KelvraStringCatalog::strings(L::zhHant));
    const KelvraStrings zh = KelvraStringCatalog::strings(L::zh);
    EXPECT_EQ(zh.menuRegion, QStringLiteral("选择地区"));
    EXPECT_EQ(zh.region.title, QStringLiteral("选择地区"));
    EXPECT_EQ(zh.menuAccount, QStringLiteral("账户"));
    EXPECT_EQ(zh.menuLicense, QStringLiteral("开源许可证"));
    // Some labels stay English in this table, although the menu entry for the same licenses is
    // translated just above.
    EXPECT_EQ(zh.about.licensesButton, QStringLiteral("Open Source Licenses"));
    EXPECT_EQ(zh.support.deviceBrand, QStringLiteral("Brand"));
    EXPECT_EQ(zh.regionsLoading, QStringLiteral("地区仍在加载"));
    EXPECT_EQ(zh.profileNotReady, QStringLiteral("配置尚未就绪"));
}

TEST(KelvraStringCatalogTest, RussianTableKeepsTheGivenTextsAndEnglishLabels)
{
    const KelvraStrings ru = KelvraStringCatalog::strings(L::ru);
    const KelvraStrings en = KelvraStringCatalog::strings(L::en);
    EXPECT_EQ(ru.menuRegion, QStringLiteral("Выбор региона"));
    EXPECT_EQ(ru.region.title, QStringLiteral("Выбор региона"));
    EXPECT_EQ(ru.menuAccount, QStringLiteral("Аккаунт"));
    EXPECT_EQ(ru.menuLicense, QStringLiteral("Лицензии Open Source"));
    // The button keeps its English label while the menu entry for licenses is partly translated,
    // so the two fields differ on purpose in this test.
    EXPECT_EQ(ru.about.licensesButton, QStringLiteral("Open Source Licenses"));
    EXPECT_EQ(ru.auth.email, QStringLiteral("Email"));
    EXPECT_EQ(ru.regionsLoading, QStringLiteral("Регионы ещё загружаются"));
    EXPECT_EQ(ru.profileNotReady, QStringLiteral("Профиль ещё не готов"));
    // Technical labels that must stay equal to the English ones in both the Russian and the
    // Chinese table. They are compared with the English table instead of fixed texts, so a new
    // English wording has to be carried over to both.
    for (const QString& name : {QStringLiteral("support.packageName"), QStringLiteral("support.processName"),
                                QStringLiteral("support.timezone"), QStringLiteral("support.batterySaver"),
                                QStringLiteral("support.installId"), QStringLiteral("support.authState"),
                                QStringLiteral("support.signedInYes"), QStringLiteral("support.signedInNo"),
                                QStringLiteral("support.yes"), QStringLiteral("support.no"), QStringLiteral("support.unknown"),
                                QStringLiteral("support.granted"), QStringLiteral("support.notGranted"),
                                QStringLiteral("support.abi")}) {
        EXPECT_EQ(field(ru, name), field(en, name)) << name.toStdString();
        EXPECT_EQ(field(KelvraStringCatalog::strings(L::zh), name), field(en, name)) << name.toStdString();
    }
    // The three language names are the same in every table.
    for (KelvraLanguage language : KelvraLanguage::allCases()) {
        const KelvraStrings s = KelvraStringCatalog::strings(language);
        EXPECT_EQ(s.languageRussian, QStringLiteral("Русский"));
        EXPECT_EQ(s.languageEnglish, QStringLiteral("English"));
        EXPECT_EQ(s.languageChinese, QStringLiteral("中文"));
    }
}

TEST(KelvraStringCatalogTest, OverrideLanguagesTranslateOnlyTheFixedFields)
{
    const KelvraStrings en = KelvraStringCatalog::strings(L::en);
    const KelvraStrings de = KelvraStringCatalog::strings(L::de);
    // A translated field next to two that have no place in a list: "connect" comes from the German
    // list, while the connection error and the sign-out confirmation keep the English text.
    EXPECT_EQ(de.connect, QStringLiteral("Verbinden"));
    EXPECT_EQ(de.connectionError, QStringLiteral("Connection error"));
    EXPECT_EQ(de.auth.signOutConfirm, QStringLiteral("Sign out"));

    const KelvraStrings fr = KelvraStringCatalog::strings(L::fr);
    // One entry of the list supplies both the menu item and the title of the screen it opens, for
    // the region here and for support below.
    EXPECT_EQ(fr.menuRegion, QStringLiteral("Région"));
    EXPECT_EQ(fr.region.title, QStringLiteral("Région"));
    EXPECT_EQ(fr.menuPrivacy, QStringLiteral("Politique de confidentialité"));
    EXPECT_EQ(fr.menuSupport, QStringLiteral("Assistance"));
    EXPECT_EQ(fr.support.title, QStringLiteral("Assistance"));

    for (KelvraLanguage language : KelvraLanguage::allCases()) {
        // Leaves out the languages with a table of their own, and Japanese, which has a list but
        // is completed beyond it. The rest must be English outside the list's fields.
        if (language == L::en || language == L::ru || language == L::zh || language == L::zhHant || language == L::ja) {
            continue;
        }
        const KelvraStrings s = KelvraStringCatalog::strings(language);
        for (const test::StringField& f : stringFields(s)) {
            // Only fields outside the list are compared. One inside it may happen to equal the
            // English word, as short terms can, and that is no failure.
            if (!overriddenFields.contains(f.name)) {
                EXPECT_EQ(f.text, field(en, f.name)) << language.rawValue().toStdString() << " " << f.name.toStdString();
            }
        }
        // Positions that name two fields fill both.
        EXPECT_EQ(s.menuAccount, s.accountTitle);
        EXPECT_EQ(s.menuRegion, s.region.title);
        EXPECT_EQ(s.menuAppFilter, s.appFilter.title);
        EXPECT_EQ(s.menuSupport, s.support.title);
        // Proves that the list was applied at all; without this check a language that fell back to
        // English would pass everything above.
        EXPECT_NE(s.connect, en.connect) << language.rawValue().toStdString();
    }
}

TEST(KelvraStringCatalogTest, BuiltInListsCoverThirtyOneLanguagesWithTwentyThreeTexts)
{
    const KelvraStringCatalog::OverrideLists& lists = KelvraStringCatalog::overrides();
    EXPECT_EQ(lists.size(), 31);
    for (KelvraLanguage language : KelvraLanguage::allCases()) {
        // Japanese is not among these: its full table is built on a list, so it must have one
        // here, unlike the four languages named.
        const bool hasTable = language == L::en || language == L::ru || language == L::zh || language == L::zhHant;
        EXPECT_EQ(lists.contains(language), !hasTable) << language.rawValue().toStdString();
        if (lists.contains(language)) {
            const QStringList list = lists.value(language);
            // The length matters because a list of another length is dropped as a whole, which
            // would leave the language in English.
            EXPECT_EQ(list.size(), 23) << language.rawValue().toStdString();
            for (const QString& text : list) {
                EXPECT_FALSE(text.trimmed().isEmpty()) << language.rawValue().toStdString();
            }
        }
    }
}

// A list counts only when it has exactly 23 texts. It is then applied as a whole or not at all, so
// one missing entry cannot shift later texts into the wrong fields.
TEST(KelvraStringCatalogTest, AListOfAnyOtherLengthLeavesTheLanguageEnglish)
{
    const KelvraStrings en = KelvraStringCatalog::strings(L::en);
    QStringList full;
    for (int i = 0; i < 23; ++i) {
        // Each text carries its position counted from 1, so a failed comparison below shows
        // directly which position landed in the field.
        full.append(QStringLiteral("text %1").arg(i + 1));
    }
    const QStringList shorter = full.mid(0, 22);
    const QStringList longer = full + QStringList {QStringLiteral("text 24")};

    // Five ways to end up with plain English: one text short, one too many, an empty list, a list
    // for another language only, and no lists at all.
    EXPECT_EQ(KelvraStringCatalog::applyOverrides(L::de, en, {{L::de, shorter}}), en);
    EXPECT_EQ(KelvraStringCatalog::applyOverrides(L::de, en, {{L::de, longer}}), en);
    EXPECT_EQ(KelvraStringCatalog::applyOverrides(L::de, en, {{L::de, {}}}), en);
    EXPECT_EQ(KelvraStringCatalog::applyOverrides(L::de, en, {{L::fr, full}}), en);
    EXPECT_EQ(KelvraStringCatalog::applyOverrides(L::de, en, {}), en);

    const KelvraStrings applied = KelvraStringCatalog::applyOverrides(L::de, en, {{L::de, full}});
    EXPECT_EQ(applied.connect, QStringLiteral("text 1"));
    // Position 7 fills the account title as well as the menu entry, and position 8 does the same
    // for the region.
    EXPECT_EQ(applied.accountTitle, QStringLiteral("text 7"));
    EXPECT_EQ(applied.region.title, QStringLiteral("text 8"));
    // Position 10 is the privacy policy and 11 support, the other way round from the record.
    EXPECT_EQ(applied.menuPrivacy, QStringLiteral("text 10"));
    EXPECT_EQ(applied.menuSupport, QStringLiteral("text 11"));
    EXPECT_EQ(applied.support.title, QStringLiteral("text 11"));
    EXPECT_EQ(applied.auth.deleteAccount, QStringLiteral("text 17"));
    // The last position, so the whole list has been used without a shift.
    EXPECT_EQ(applied.region.unavailableQuality, QStringLiteral("text 23"));
    // This quality word has no position in the list, so it stays English although its neighbours
    // in the record are replaced.
    EXPECT_EQ(applied.region.reachableQuality, en.region.reachableQuality);
    EXPECT_EQ(applied.about, en.about);
    // Counts the fields that differ from English, to catch a text written into a field that should
    // be left alone. The 23 positions change 27 fields, because account, region, app filter and
    // support fill two each.
    int changed = 0;
    const QList<test::StringField> before = stringFields(en);
    const QList<test::StringField> after = stringFields(applied);
    // Compares by index, which relies on stringFields listing the fields in the same order for
    // both tables.
    for (qsizetype i = 0; i < before.size(); ++i) {
        changed += before[i].text != after[i].text ? 1 : 0;
    }
    // Holds because no "text N" equals an English text, so each field that was filled shows up as
    // a change.
    EXPECT_EQ(changed, overriddenFields.size());
}

TEST(KelvraStringCatalogTest, JapaneseIsAWholeTableBuiltOnTopOfItsList)
{
    const KelvraStrings ja = KelvraStringCatalog::strings(L::ja);
    // Building the table twice must give the same result, so the additions on top of the list
    // leave no trace in shared data.
    EXPECT_EQ(ja, KelvraStringCatalog::strings(L::ja));
    // The two labels that stay English in an otherwise translated table; the loop at the end
    // exempts them by name.
    EXPECT_EQ(ja.region.reachableQuality, QStringLiteral("Reachable"));
    EXPECT_EQ(ja.support.abi, QStringLiteral("ABI"));
    EXPECT_EQ(ja.region.title, QStringLiteral("地域"));
    // This field has no position in the list, so its text shows that the table goes beyond what
    // the list alone could give.
    EXPECT_EQ(ja.regionsLoading, QStringLiteral("地域情報を読み込んでいます"));
    EXPECT_EQ(ja.profileNotReady, QStringLiteral("接続設定の準備ができていません"));
    EXPECT_EQ(ja.appFilter.iosUnavailable, QStringLiteral("iOSではシステムの制限により、アプリごとの通信経路を設定できません。"));
    const QStringList& list = KelvraStringCatalog::overrides().value(L::ja);
    // Indexes count from 0, so 0 and 22 are positions 1 and 23. Checking both ends shows that the
    // later additions did not replace or shift the list's texts.
    EXPECT_EQ(ja.connect, list[0]);
    EXPECT_EQ(ja.region.unavailableQuality, list[22]);

    // Apart from the language names and the two English labels, every text is Japanese.
    const KelvraStrings en = KelvraStringCatalog::strings(L::en);
    // The fields allowed to equal English. A new field left untranslated in Japanese fails below
    // until it is translated or named here.
    const QSet<QString> english = {QStringLiteral("languageRussian"), QStringLiteral("languageEnglish"),
                                   QStringLiteral("languageChinese"), QStringLiteral("region.reachableQuality"),
                                   QStringLiteral("support.abi")};
    for (const test::StringField& f : stringFields(ja)) {
        if (!english.contains(f.name)) {
            // Tests only that the text differs from English, not that it is written in Japanese
            // script.
            EXPECT_NE(f.text, field(en, f.name)) << f.name.toStdString();
        }
    }
}

TEST(KelvraStringCatalogTest, RegionQualityWordsMatchTheRegionPickerTable)
{
    // Samples four positions of the Spanish list: 8 for the title, 18 for recheck, 20 for good and
    // 23 for unavailable. A swap among the quality words would show here, while the length check
    // would miss it.
    const KelvraStrings es = KelvraStringCatalog::strings(L::es);
    EXPECT_EQ(es.region.title, QStringLiteral("Región"));
    EXPECT_EQ(es.region.recheck, QStringLiteral("Actualizar"));
    EXPECT_EQ(es.region.good, QStringLiteral("Buena"));
    EXPECT_EQ(es.region.unavailableQuality, QStringLiteral("No disponible"));
    const KelvraStrings fil = KelvraStringCatalog::strings(L::fil);
    EXPECT_EQ(fil.region.title, QStringLiteral("Rehiyon"));
    EXPECT_EQ(fil.region.unavailableQuality, QStringLiteral("Hindi available"));
    // Korean and Urdu add positions 19 and 22, which the two languages above leave unchecked, and
    // show that texts in other scripts arrive intact.
    EXPECT_EQ(KelvraStringCatalog::strings(L::ko).region.excellent, QStringLiteral("매우 좋음"));
    EXPECT_EQ(KelvraStringCatalog::strings(L::ur).region.slow, QStringLiteral("سست"));
}

} // namespace
} // namespace kelvra

// The support and about label records reach every interface language filled in.

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// The order here is the order the English test compares against, so a text added or moved here
// must be added or moved there too, and the count of 38 below adjusted.
QStringList supportTexts(const KelvraSupportStrings& s)
{
    return { s.title, s.intro, s.emailLabel, s.diagnosticsDescription, s.contactLabel, s.diagnosticsTitle, s.systemInfo, s.appVersion,
        s.packageName, s.deviceModel, s.deviceBrand, s.osVersion, s.abi, s.processName, s.language, s.timezone, s.batterySaver, s.network,
        s.vpnPermission, s.installId, s.region, s.authState, s.signedInYes, s.signedInNo, s.yes, s.no, s.unknown, s.granted, s.notGranted,
        s.appLogs, s.copy, s.clear, s.refresh };
}

QStringList aboutTexts(const KelvraAboutStrings& a)
{
    return { a.description, a.versionLabel, a.supportLabel, a.licensesButton, a.licensesIntro };
}

} // namespace

TEST(LabelRecords, EveryLanguageFillsEverySupportAndAboutText)
{
    // Runs through the languages the enum itself reports, so a newly added language is checked
    // without touching the test.
    for (const KelvraLanguage language : KelvraLanguage::allCases()) {
        const KelvraStrings strings = KelvraStringCatalog::strings(language);
        const QStringList texts = supportTexts(strings.support) + aboutTexts(strings.about);
        // 33 support texts and 5 about texts. It is an assertion because the indices reported
        // below only identify a text while the two lists keep their length.
        ASSERT_EQ(texts.size(), 38);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // Trimming makes a text of nothing but spaces count as missing. The index in the
            // message is the position in the joined list, so 33 is the first about text.
            EXPECT_FALSE(texts[i].trimmed().isEmpty()) << language.rawValue().toStdString() << " text " << i;
        }
    }
}

TEST(LabelRecords, EnglishTexts)
{
    const KelvraStrings strings = KelvraStringCatalog::strings(KelvraLanguage::en);
    // Skips the title and the intro: the title is compared separately below, and the intro's
    // wording is left open, with only the test above asking that it is not blank.
    EXPECT_EQ(supportTexts(strings.support).mid(2),
        (QStringList { "Support email", "Generate a diagnostic report to share with support.", "Support", "App diagnostics",
            "System information", "App version", "Package name", "Device model", "Brand", "OS version", "ABI", "Process", "Language",
            "Timezone", "Battery saver", "Network", "System connection permission", "Install ID", "Region", "Auth", "Signed in: yes",
            "Signed in: no", "Yes", "No", "Unknown", "Granted", "Not granted", "App logs", "Copy", "Clear", "Refresh" }));
    EXPECT_EQ(strings.support.title, QStringLiteral("Support"));
    EXPECT_EQ(aboutTexts(strings.about),
        (QStringList { "Kelvra - a secure network connectivity service for stable access to internet resources", "App version", "Support",
            "Open Source Licenses", "Kelvra is built with the following open source components:" }));
}

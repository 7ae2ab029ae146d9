// The legal content: which policy version each language gets, the nine sections and what
// they name, one list per version for the whole process, the disclosure's policy page, and
// the component list that follows what the build contains.

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/screens/KelvraLegalContent.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosureView.h"
#include "tests/support/QStringPrinting.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

// Checks the legal content as plain data, without building a widget: the policy sections for each
// language, the source handed to the disclosure, and the list of open-source components. Policies
// come back by reference, and several checks compare addresses to show that languages share one
// list and that asking again builds no second one. The component list is held against the JSON
// resource recorded in the build, while the parser is fed hand-written JSON on its own. Titles are
// pulled out of the sections so that a whole policy's order can be compared in one step.
QStringList titles(const QList<KelvraLegalSection>& sections)
{
    QStringList result;
    for (const KelvraLegalSection& section : sections) {
        result.append(section.title);
    }
    return result;
}

TEST(KelvraLegalContentTest, EachLanguageGetsItsPolicyVersion)
{
    // Must stay a reference: the loop at the end compares its address with those of other
    // languages, and a copy would have an address of its own.
    const auto& english = KelvraLegalContent::privacyPolicy(KelvraLanguage::en);
    EXPECT_EQ(titles(english),
              (QStringList {QStringLiteral("Introduction"), QStringLiteral("Network Activity Privacy"),
                            QStringLiteral("Account and Subscription"), QStringLiteral("Information We Process"),
                            QStringLiteral("How We Use Information"), QStringLiteral("Account Deletion"), QStringLiteral("Children"),
                            QStringLiteral("Policy Updates"), QStringLiteral("Contact")}));
    EXPECT_EQ(titles(KelvraLegalContent::privacyPolicy(KelvraLanguage::ru)).first(), QString::fromUtf8("Введение"));
    EXPECT_EQ(titles(KelvraLegalContent::privacyPolicy(KelvraLanguage::ja)).last(), QString::fromUtf8("お問い合わせ"));
    // Only the first five titles are compared here; the number of sections in this version is
    // checked in the next test.
    EXPECT_EQ(titles(KelvraLegalContent::privacyPolicy(KelvraLanguage::zh)).mid(0, 5),
              (QStringList {QString::fromUtf8("简介"), QString::fromUtf8("网络活动隐私"), QString::fromUtf8("账户与订阅"),
                            QString::fromUtf8("我们处理的信息"), QString::fromUtf8("信息用途")}));
    // Comparing addresses is stricter than comparing contents: Traditional Chinese has to get the
    // same list object as Simplified Chinese, not an equal copy.
    EXPECT_EQ(&KelvraLegalContent::privacyPolicy(KelvraLanguage::zhHant), &KelvraLegalContent::privacyPolicy(KelvraLanguage::zh));
    // These languages have no policy of their own and fall back to the English list.
    for (const KelvraLanguage language : {KelvraLanguage::de, KelvraLanguage::fil, KelvraLanguage::ar}) {
        SCOPED_TRACE(language.rawValue().toStdString());
        EXPECT_EQ(&KelvraLegalContent::privacyPolicy(language), &english);
    }
}

TEST(KelvraLegalContentTest, EveryVersionHasNineSectionsThatNameTheCompanyProductAndAddress)
{
    const QString& company = KelvraLegalContent::companyName;
    const QString support = KelvraLegalContent::supportEmail();
    for (const KelvraLanguage language : {KelvraLanguage::en, KelvraLanguage::ru, KelvraLanguage::zh, KelvraLanguage::ja}) {
        SCOPED_TRACE(language.rawValue().toStdString());
        const QList<KelvraLegalSection>& sections = KelvraLegalContent::privacyPolicy(language);
        // Stops the test on a wrong count, because the fixed indexes up to 8 below would otherwise
        // read past the end of a shorter list.
        ASSERT_EQ(sections.size(), 9);
        for (const KelvraLegalSection& section : sections) {
            EXPECT_FALSE(section.title.isEmpty());
            EXPECT_FALSE(section.body.trimmed().isEmpty());
            // Linux words only.
            EXPECT_FALSE(section.body.contains(QStringLiteral("Mac"))) << section.body.toStdString();
            // Both word searches are case-sensitive and match inside longer words: a body with
            // "Machine" would fail, one with "machine" would not.
            EXPECT_FALSE(section.body.contains(QStringLiteral("Apple"))) << section.body.toStdString();
        }
        EXPECT_TRUE(sections[0].body.contains(company));
        EXPECT_TRUE(sections[0].body.contains(KelvraLegalContent::appName));
        // The section on network activity must have at least two paragraphs, separated by an empty
        // line.
        EXPECT_TRUE(sections[1].body.contains(QStringLiteral("\n\n")));
        // By the English titles these are Account and Subscription, Account Deletion and Contact.
        // The checks go by position because titles differ between versions, so the section order
        // must be the same in each of them.
        for (const int index : {2, 5, 8}) {
            EXPECT_TRUE(sections[index].body.contains(support)) << index;
        }
        EXPECT_TRUE(sections[8].body.contains(company));
        // Index 6 is the section about children; the age has to appear in digits in each version.
        EXPECT_TRUE(sections[6].body.contains(QStringLiteral("13")));
    }
    // Asked again, the very same lists.
    EXPECT_EQ(&KelvraLegalContent::privacyPolicy(KelvraLanguage::ja), &KelvraLegalContent::privacyPolicy(KelvraLanguage::ja));
}

TEST(KelvraLegalContentTest, TheDisclosuresSourceIsThePolicy)
{
    const KelvraVPNDisclosureView::PrivacyPolicySource source = KelvraLegalContent::privacyPolicySource();
    // Compared by value and not by address, so the source is free to return a copy. The German
    // case shows that the fallback to English also works through the source.
    EXPECT_EQ(source(KelvraLanguage::ru), KelvraLegalContent::privacyPolicy(KelvraLanguage::ru));
    EXPECT_EQ(source(KelvraLanguage::de), KelvraLegalContent::privacyPolicy(KelvraLanguage::en));
}

TEST(KelvraLegalContentTest, TheComponentsAreTheApplicationThenWhatTheBuildContains)
{
    // Set before the list is asked for, because the application's address is built on this base.
    // Version 1.24.0 with build 429 would give a path ending in sources/linux/1.24.0-429/.
    qputenv("KELVRA_SOURCES_BASE", "https://sources.kelvra.example/");
    const QList<KelvraOpenSourceComponent>& components = KelvraLegalContent::openSourceComponents();
    ASSERT_FALSE(components.isEmpty());
    const KelvraOpenSourceComponent& application = components.first();
    EXPECT_EQ(application.name, QStringLiteral("Kelvra for Linux"));
    EXPECT_EQ(application.licenseName, QStringLiteral("GPL-3.0-or-later"));
    EXPECT_EQ(application.url, QStringLiteral("https://sources.kelvra.example/sources/linux/") + KelvraUiConfig::version() +
                                   QLatin1Char('-') + QString::number(KelvraUiConfig::buildNumber()) + QLatin1Char('/'));
    EXPECT_TRUE(application.notice.contains(KelvraLegalContent::companyName));

    // The rest is the list the build recorded, in its order.
    QFile recorded(QStringLiteral(":/Licenses/components.json"));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QJsonArray entries = QJsonDocument::fromJson(recorded.readAll()).array();
    // The extra one is the application at index 0, so component 1 matches entry 0 and so on. Equal
    // counts also show that the parser dropped no recorded entry, and they keep entries[index - 1]
    // in range.
    ASSERT_EQ(components.size(), entries.size() + 1);
    QSet<QString> ids;
    for (qsizetype index = 0; index < components.size(); ++index) {
        const KelvraOpenSourceComponent& component = components[index];
        SCOPED_TRACE(component.name.toStdString());
        if (index > 0) {
            EXPECT_EQ(component.name, entries[index - 1].toObject().value(QStringLiteral("name")).toString());
        }
        // The id is simply the name, so two components with the same name would clash; the set
        // catches that.
        EXPECT_EQ(component.id, component.name);
        EXPECT_FALSE(ids.contains(component.id));
        ids.insert(component.id);
        EXPECT_FALSE(component.licenseName.isEmpty());
        EXPECT_FALSE(component.notice.isEmpty());
        // The address is optional in the type, so it must be known to be present before the next
        // line dereferences it.
        ASSERT_TRUE(component.url);
        EXPECT_EQ(QUrl(*component.url).scheme(), QStringLiteral("https"));
    }
    // What every build of the program contains.
    EXPECT_TRUE(ids.contains(QStringLiteral("Qt 6")));
    EXPECT_TRUE(ids.contains(QStringLiteral("Manrope")));
    // Test-only libraries are not part of the program.
    EXPECT_FALSE(ids.contains(QStringLiteral("GoogleTest")));
    qunsetenv("KELVRA_SOURCES_BASE");
}

// Of six entries three survive. The nameless one, the one with an empty name and the bare string
// are dropped, while B without an address and C with a number as its address stay and merely have
// no address.
TEST(KelvraLegalContentTest, AComponentListIsReadLoosely)
{
    const QByteArray json = R"([
        {"name": "A", "license": "MIT License", "notice": "First.", "url": "https://a.example/"},
        {"license": "MIT License", "notice": "Nameless."},
        {"name": "", "license": "MIT License"},
        {"name": "B", "license": "Zlib", "notice": "No address."},
        "not an object",
        {"name": "C", "license": "BSD", "notice": "Odd address.", "url": 7}
    ])";
    const QList<KelvraOpenSourceComponent> components = KelvraLegalContent::parseComponents(json);
    ASSERT_EQ(components.size(), 3);
    EXPECT_EQ(components[0], KelvraOpenSourceComponent(QStringLiteral("A"), QStringLiteral("MIT License"), QStringLiteral("First."),
                                                       QStringLiteral("https://a.example/")));
    EXPECT_EQ(components[1].url, std::nullopt);
    EXPECT_EQ(components[2].url, std::nullopt);
    // Valid JSON that is not an array and text that is not JSON at all both give an empty list
    // instead of an error.
    EXPECT_TRUE(KelvraLegalContent::parseComponents("{}").isEmpty());
    EXPECT_TRUE(KelvraLegalContent::parseComponents("not json").isEmpty());
}

} // namespace
} // namespace kelvra

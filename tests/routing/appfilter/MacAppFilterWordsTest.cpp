// The editor's word tables: every text in every language, markers kept; filling texts
// positionally.

#include "tests/routing/appfilter/MacAppFilterTestSupport.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kelvra;
using namespace kelvra::test;

namespace {

using Words = KelvraAppFilterWords;

// A file that cannot be opened, broken JSON and a top level that is no object all give an empty
// object, so one isEmpty() check in the caller covers them.
QJsonObject table(KelvraLanguage language)
{
    QFile file(KelvraBundleWords::folder(language) + QStringLiteral("/appfilter.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

TEST(MacAppFilterWords, EveryTextHasATranslationInEveryLanguage)
{
    const QStringList texts = Words::texts();
    // The set drops duplicates, so it is smaller than the list as soon as one text appears twice.
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), texts.size()) << "a text is listed twice";
    for (KelvraLanguage language : KelvraLanguage::allCases()) {
        // English has no table to check here, since the English texts are themselves the keys.
        if (language == KelvraLanguage::en) {
            continue;
        }
        SCOPED_TRACE(language.rawValue().toStdString());
        const QJsonObject words = table(language);
        // A fatal check: it leaves the whole test, so languages after the first one without a
        // table are not looked at.
        ASSERT_FALSE(words.isEmpty()) << "no table";
        // The limit below uses integer division: with 85 texts it would be 8, so at most 7 could
        // equal the English.
        int sameAsEnglish = 0;
        for (const QString& text : texts) {
            const QString translation = words.value(text).toString();
            EXPECT_FALSE(translation.isEmpty()) << "missing: " << text.toStdString();
            // Markers are compared in sorted order, so a translation may move "%2" ahead of "%1"
            // but may not drop, add or repeat one.
            EXPECT_EQ(Words::markers(translation), Words::markers(text)) << text.toStdString();
            sameAsEnglish += translation == text ? 1 : 0;
        }
        // The opposite direction: a key left behind after its English text was changed or removed
        // fails here.
        for (auto it = words.begin(); it != words.end(); ++it) {
            EXPECT_TRUE(texts.contains(it.key())) << "unknown key: " << it.key().toStdString();
        }
        // A few words (names, "VPN") may read the same; a table that mostly copies English is none.
        EXPECT_LT(sameAsEnglish, texts.size() / 10);
    }
}

TEST(MacAppFilterWords, TextsAreLookedUpInTheSavedLanguage)
{
    useLanguage(KelvraLanguage::ja);
    EXPECT_NE(Words::localized(Words::save), Words::save);
    // A text without an entry comes back unchanged instead of empty.
    EXPECT_EQ(Words::localized(QStringLiteral("A text nobody translated")), QStringLiteral("A text nobody translated"));
    useLanguage(KelvraLanguage::en);
    EXPECT_EQ(Words::localized(Words::save), Words::save);
}

TEST(MacAppFilterWords, FillingIsPositionalAndInOnePass)
{
    struct Case {
        QString text;
        QStringList arguments;
        QString filled;
    };
    // The number in a marker picks the argument, wherever the marker stands: "%3, %1 and %2" with
    // a, b, c gives "c, a and b". A marker without an argument stays visible, and a percent sign
    // without a digit after it is plain text.
    const QList<Case> cases {
        { QStringLiteral("Rule for %1"), { QStringLiteral("curl") }, QStringLiteral("Rule for curl") },
        { QStringLiteral("%3, %1 and %2"), { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") },
            QStringLiteral("c, a and b") },
        // A name holding a marker or a printf directive is placed as it is.
        { QStringLiteral("Rule for %1"), { QStringLiteral("100% %2 %s") }, QStringLiteral("Rule for 100% %2 %s") },
        { QStringLiteral("%1 of %2"), { QStringLiteral("one") }, QStringLiteral("one of %2") },
        { QStringLiteral("50% off"), {}, QStringLiteral("50% off") },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text.toStdString());
        EXPECT_EQ(Words::fill(test.text, test.arguments), test.filled);
    }
    // Repeated markers are kept and the result is sorted, which the comparison of translations
    // above relies on.
    EXPECT_EQ(Words::markers(QStringLiteral("%2 then %1, %1")), (QStringList { "%1", "%1", "%2" }));
}

TEST(MacAppFilterWords, ATranslationWithOtherMarkersFallsBackToEnglish)
{
    // The test's own Filipino table, read after the shipped one, lost a marker in both texts.
    useLanguage(KelvraLanguage::fil);
    EXPECT_EQ(Words::format(Words::counts, { QStringLiteral("4"), QStringLiteral("2"), QStringLiteral("1") }),
        QStringLiteral("Connections checked: 4, matched a rule: 2, not attributed: 1"));
    EXPECT_EQ(Words::format(Words::ruleFor, { QStringLiteral("curl") }), QStringLiteral("Rule for curl"));
    // The fallback is decided for each text, not for the whole table: in the same language, an
    // entry with its markers intact is still used.
    EXPECT_NE(Words::format(Words::teamSigned, { QStringLiteral("X") }), QStringLiteral("signed, Team ID X")) << "intact ones translate";
}

// The routing screen's words: every text it looks up is in every language's table with the
// markers of its English text, and a translation with other markers never reaches the
// screen.

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/routing/KelvraAppFilterViewModel.h"
#include "ApplicationLibrary/routing/KelvraRoutingWords.h"
#include "tests/support/QStringPrinting.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Lists the numbered markers of a text, sorted and with repeats kept. "%2 of %1" and "%1 of %2"
// both give [%1, %2], so word order is free, while "%1 %1 %2" gives three entries and counts as
// different.
QStringList markers(const QString& text)
{
    QStringList found;
    for (const QRegularExpressionMatch& match : QRegularExpression(QStringLiteral("%\\d+")).globalMatch(text)) {
        found.append(match.captured());
    }
    found.sort();
    return found;
}

} // namespace

TEST(RoutingWords, EveryLanguageHasEveryTextOfTheScreen)
{
    const QStringList texts = KelvraRoutingWords::localizedTexts() + KelvraRoutingWords::standardTexts();
    for (const KelvraLanguage language : KelvraLanguage::allCases()) {
        SCOPED_TRACE(language.rawValue().toStdString());
        QFile file(KelvraBundleWords::folder(language) + QStringLiteral("/routing.json"));
        // A failed assertion ends the whole test, not just this language, because an unread file
        // would leave an empty table and fail for each text.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (const QString& english : texts) {
            SCOPED_TRACE(english.toStdString());
            ASSERT_TRUE(table.contains(english));
            const QString translation = table.value(english).toString();
            EXPECT_FALSE(translation.trimmed().isEmpty());
            EXPECT_EQ(markers(translation), markers(english));
            // Looks the text up the way the application does, which shows that the translation is
            // accepted as it stands and not replaced.
            EXPECT_EQ(KelvraBundleWords::localized(english, language), translation);
        }
        // Every text was found above, so equal sizes mean the table has no further keys. This also
        // needs the list to be free of duplicates: a repeated text would count twice there but
        // once in the table.
        EXPECT_EQ(table.size(), texts.size()) << "a text the screen no longer uses";
    }
}

TEST(RoutingWords, CountsGoInByPositionAndOnlyIntoATranslationWithTheSameMarkers)
{
    // The first two cases keep the markers %1 and %2 and are shown translated. In the other four
    // the sorted markers differ, for example [%1, %1, %2] or none at all for "%d", so the English
    // text with 3 and 7 is expected.
    const QString english = KelvraRoutingWords::exceptionsApplied;
    const struct {
        const char* name;
        QString translation;
        QString shown;
    } cases[] = {
        { "in order", QStringLiteral("Exceptions : %1 direct, %2 bloquées."), QStringLiteral("Exceptions : 3 direct, 7 bloquées.") },
        { "blocked first", QStringLiteral("ブロック %2 件、直接 %1 件。"), QStringLiteral("ブロック 7 件、直接 3 件。") },
        { "a marker lost", QStringLiteral("Exceptions: %1 direct."), english.arg(QStringLiteral("3"), QStringLiteral("7")) },
        { "a marker doubled", QStringLiteral("%1 direct, %1 blocked, %2"), english.arg(QStringLiteral("3"), QStringLiteral("7")) },
        { "printf markers", QStringLiteral("Exceptions: %d direct, %d blocked."), english.arg(QStringLiteral("3"), QStringLiteral("7")) },
        { "a marker too many", QStringLiteral("%1 direct, %2 blocked, %3 more"), english.arg(QStringLiteral("3"), QStringLiteral("7")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The two counts differ, so a translation that names the blocked count first would reveal
        // numbers filled in by order of appearance.
        EXPECT_EQ(KelvraAppFilterViewModel::withCounts(english, c.translation, 3, 7), c.shown);
    }
    EXPECT_TRUE(KelvraAppFilterViewModel::withCounts(english, english, 3, 7).startsWith(QStringLiteral("App filter exceptions: 3 direct, 7 blocked.")));
}

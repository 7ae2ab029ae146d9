// The dashboard's words: every text it looks up is in every language's table, translated
// (the few that read the same in a language excepted).

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelvra;

TEST(DashboardWords, EveryLanguageHasEveryTextOfTheDashboard)
{
    for (const KelvraLanguage language : KelvraLanguage::allCases()) {
        SCOPED_TRACE(language.rawValue().toStdString());
        QFile file(KelvraBundleWords::folder(language) + QStringLiteral("/dashboard.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        int same = 0;
        for (const QString& english : DashboardWords::texts()) {
            SCOPED_TRACE(english.toStdString());
            ASSERT_TRUE(table.value(english).isString());
            EXPECT_FALSE(table.value(english).toString().trimmed().isEmpty());
            same += table.value(english).toString() == english ? 1 : 0;
        }
        EXPECT_EQ(table.size(), DashboardWords::texts().size()) << "a text the dashboard no longer uses";
        if (language.rawValue() != QLatin1String("en")) {
            // Card titles such as "Status", "Upload" or "Profile" read the same in a few languages.
            EXPECT_LT(same, 8) << "texts left in English";
        }
    }
}

// The words of the connections and groups pages: every text they look up is in every
// language's table, translated (the few shared with English excepted).

#include "ApplicationLibrary/engine/EngineWords.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelvra;

TEST(EngineWords, EveryLanguageHasEveryTextOfThePages)
{
    for (const KelvraLanguage language : KelvraLanguage::allCases()) {
        SCOPED_TRACE(language.rawValue().toStdString());
        QFile file(KelvraBundleWords::folder(language) + QStringLiteral("/engine.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        int same = 0;
        for (const QString& english : EngineWords::texts()) {
            SCOPED_TRACE(english.toStdString());
            ASSERT_TRUE(table.value(english).isString());
            EXPECT_FALSE(table.value(english).toString().trimmed().isEmpty());
            same += table.value(english).toString() == english ? 1 : 0;
        }
        EXPECT_EQ(table.size(), EngineWords::texts().size()) << "a text the pages no longer use";
        if (language.rawValue() != QLatin1String("en")) {
            // A few loanwords (Metadata, Domain, ...) are what a native speaker reads in some languages.
            EXPECT_LT(same, 6) << "texts left in English";
        }
    }
}

/*
 * Checks the engine's process-wide set-up and locale, both of which are set by a free function and
 * read back by another. A setter returns an empty optional on success and an error otherwise, and
 * a refused call must leave the value from the last accepted one in force. The set-up tests work
 * on real directories under the test home, so they also check what is and is not created on disk.
 */
#include "Library/core/FilePath.h"
#include "Library/engine/ZovavuLocale.h"
#include "Library/engine/ZovavuSetup.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kelvra;

TEST(ZovavuSetup, CreatesAMissingBasePrivateLeavesTheOtherDirectoriesToTheirWritersAndRecordsAbsolutePaths)
{
    const QString home = test::home();
    ZovavuSetupOptions options;
    options.basePath = home + QStringLiteral("/engine/base");
    options.workingPath = home + QStringLiteral("/engine/work");
    options.tempPath = home + QStringLiteral("/engine/temp");
    options.reportPath = home + QStringLiteral("/engine/report");
    options.crashReportSource = QStringLiteral("Application");
    // An empty optional means success, so EXPECT_FALSE on has_value() is the check that the call
    // worked.
    EXPECT_FALSE(ZovavuSetup(options).has_value());

    // Mode 0700 gives access to the owner alone. Only the base is created by the set-up; the loop
    // below checks that the other three paths do not exist yet.
    EXPECT_EQ(test::posixMode(options.basePath), 0700);
    for (const QString& path : { options.workingPath, options.tempPath, options.reportPath }) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_EQ(ZovavuCurrentSetup(), options);
}

TEST(ZovavuSetup, RelativePathsAreTakenAgainstTheCurrentDirectory)
{
    const QString directory = test::home() + QStringLiteral("/probe");
    ASSERT_TRUE(QDir().mkpath(directory));
    // The current directory belongs to the whole process and has to be set before ZovavuSetup(),
    // which resolves the relative paths against it.
    ASSERT_TRUE(QDir::setCurrent(directory));
    ZovavuSetupOptions options;
    options.basePath = QStringLiteral(".");
    options.workingPath = QStringLiteral("work");
    options.tempPath = QStringLiteral("temp");
    options.reportPath = QStringLiteral("report");
    options.logMaxLines = 32;
    options.oomKillerDisabled = true;
    options.crashReportSource = QStringLiteral("IsolatedProfileProbe");
    EXPECT_FALSE(ZovavuSetup(options).has_value());

    const ZovavuSetupOptions current = ZovavuCurrentSetup();
    // The home may be reached through a symbolic link, so the expected paths are built on the
    // canonical directory. The base was given as "." and is made canonical before it is compared.
    const QString canonical = QDir(directory).canonicalPath();
    EXPECT_EQ(QFileInfo(current.basePath).canonicalFilePath(), canonical);
    EXPECT_EQ(current.workingPath, canonical + QStringLiteral("/work"));
    EXPECT_EQ(current.reportPath, canonical + QStringLiteral("/report"));
    // The directory stays empty: "work", "temp" and "report" are recorded as paths but not
    // created.
    EXPECT_EQ(QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(current.logMaxLines, 32);
}

TEST(ZovavuSetup, AFailureIsReportedAndKeepsThePreviousSetUp)
{
    ZovavuSetupOptions good;
    good.basePath = FilePath::sharedDirectory();
    ASSERT_FALSE(ZovavuSetup(good).has_value());

    // A plain file takes the place of the temporary directory, which makes the set-up fail
    // whatever rights the test runs with.
    const QString blocker = test::home() + QStringLiteral("/not-a-directory");
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Only the temporary path differs from the good options, so the comparison with them below
    // shows that nothing of the failed set-up was recorded.
    ZovavuSetupOptions bad = good;
    bad.tempPath = blocker;
    const std::optional<ZovavuError> error = ZovavuSetup(bad);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), ZovavuError::setupFailed);
    EXPECT_EQ(error->description(),
        QStringLiteral("Cannot use %1 as the engine's temporary directory: it exists and is not a directory.").arg(blocker));
    EXPECT_EQ(ZovavuCurrentSetup(), good);

    ZovavuSetupOptions empty;
    ASSERT_TRUE(ZovavuSetup(empty).has_value());
    EXPECT_EQ(ZovavuSetup(empty)->description(), QStringLiteral("The engine's base path is empty."));
}

TEST(ZovavuSetLocale, AcceptsLocaleIdentifiersAndRefusesOtherText)
{
    // The last identifier of this list is the one the loop below expects to find still in force,
    // so a new entry belongs before it.
    for (const char* identifier : { "en_US", "zh-Hans_CN", "sr_RS@latin", "en_US.UTF-8", "C", "en_US@rg=gbzzzz" }) {
        SCOPED_TRACE(identifier);
        EXPECT_FALSE(ZovavuSetLocale(QString::fromUtf8(identifier)).has_value());
        EXPECT_EQ(ZovavuCurrentLocale(), QString::fromUtf8(identifier));
    }
    // The refused texts cover an empty string, a leading digit, a space, a line end, letters
    // outside ASCII and path separators.
    for (const char* identifier : { "", "1en", "en US", "en_US\n", "ру_RU", "en/../../x" }) {
        SCOPED_TRACE(identifier);
        const std::optional<ZovavuError> error = ZovavuSetLocale(QString::fromUtf8(identifier));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), ZovavuError::invalidLocale);
        EXPECT_EQ(ZovavuCurrentLocale(), QStringLiteral("en_US@rg=gbzzzz"));
    }
    // The text consists of plain letters, so it is its length of 65 that gets it refused.
    EXPECT_FALSE(ZovavuSetLocale(QString(65, QLatin1Char('a'))) == std::nullopt);
}

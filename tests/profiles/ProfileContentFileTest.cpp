#include "ApplicationLibrary/profiles/ProfileConfigurationCheck.h"
#include "ApplicationLibrary/profiles/ProfileContentFile.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/engine/ZovavuCheckConfig.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>

using namespace kelvra;

namespace {

const QString acceptedText = QStringLiteral(
    R"({"dns":{"final":"local","servers":[{"tag":"local","type":"local"}]},"outbounds":[{"tag":"direct","type":"direct"}],"route":{"final":"direct"}})");
const QString rejectedText = QStringLiteral(R"({"outbounds":[{"tag":"direct","type":"direct"}],"route":{"final":"proxy"}})");

// The storing order of a new remote profile's content: check, then name, then write.
QCoro::Task<QString> storeContent(qint64 id, QString text)
{
    co_await BlockingIO::run(checkConfigurationTask(text));
    const ProfileContentFile file { id };
    const QString directory = ProfileContentFile::directory();
    const QString path = file.path();
    co_await BlockingIO::run([directory, text, path] { writeProfileContent(directory, text, path); });
    co_return file.relativePath();
}

QStringList configsListing()
{
    return QDir(ProfileContentFile::directory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

TEST(ProfileContentFile, NamesTheFileAfterTheProfileIdInDecimal)
{
    const QString configs = FilePath::sharedDirectory() + QStringLiteral("/configs");
    const std::pair<qint64, const char*> rows[] = {
        { 1, "config_1.json" },
        { 12, "config_12.json" },
        { 1'000'000'007, "config_1000000007.json" },
        { std::numeric_limits<qint64>::max(), "config_9223372036854775807.json" },
    };
    EXPECT_EQ(ProfileContentFile::directoryName(), QStringLiteral("configs"));
    EXPECT_EQ(ProfileContentFile::directory(), configs);
    for (const auto& [id, name] : rows) {
        SCOPED_TRACE(name);
        const ProfileContentFile file { id };
        EXPECT_EQ(file.fileName(), QString::fromUtf8(name));
        EXPECT_EQ(file.relativePath(), QStringLiteral("configs/") + QString::fromUtf8(name));
        EXPECT_EQ(file.path(), configs + QLatin1Char('/') + QString::fromUtf8(name));
    }
}

TEST(ProfileContentFile, AcceptedTextIsStoredWithExactlyTheGivenBytes)
{
    const QString text = QStringLiteral("\n  ") + acceptedText.left(acceptedText.size() - 1)
        + QStringLiteral(R"(,"note":"Zürich \/ 東京"}  )") + QStringLiteral("\n\n");

    EXPECT_EQ(test::await(storeContent(7, text)), QStringLiteral("configs/config_7.json"));

    const QString path = FilePath::sharedDirectory() + QStringLiteral("/configs/config_7.json");
    EXPECT_EQ(AtomicFile::read(path), text.toUtf8());
    EXPECT_FALSE(AtomicFile::read(path).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(configsListing(), QStringList { QStringLiteral("config_7.json") });
}

TEST(ProfileContentFile, RejectedTextThrowsTheCheckersErrorAndLeavesConfigsUntouched)
{
    const std::optional<ZovavuError> expected = ZovavuCheckConfig(rejectedText);
    ASSERT_TRUE(expected.has_value());

    // Without a "configs" directory: none is created.
    try {
        test::await(storeContent(3, rejectedText));
        FAIL() << "the text was accepted";
    } catch (const ZovavuError& error) {
        EXPECT_EQ(error.description(), expected->description());
        EXPECT_EQ(error.domain(), QStringLiteral("Zovavu"));
        EXPECT_EQ(error.code(), expected->code());
    }
    EXPECT_FALSE(QFileInfo::exists(FilePath::sharedDirectory() + QStringLiteral("/configs")));

    // With an existing directory and a file of the same name: both stay as they were.
    writeProfileContent(ProfileContentFile::directory(), QStringLiteral("{}"), ProfileContentFile { 3 }.path());
    EXPECT_THROW(test::await(storeContent(3, rejectedText)), ZovavuError);
    EXPECT_EQ(configsListing(), QStringList { QStringLiteral("config_3.json") });
    EXPECT_EQ(AtomicFile::read(ProfileContentFile { 3 }.path()), QByteArray("{}"));
}

TEST(ProfileContentFile, TheCheckSeesTheTextByteForByte)
{
    // Leading lines move the reported position; trailing text after white space is seen too.
    const QString padded = QStringLiteral("\n\n") + rejectedText.left(20);
    const std::optional<ZovavuError> expected = ZovavuCheckConfig(padded);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(expected->description().startsWith(QStringLiteral("Invalid JSON at line 3,"))) << expected->what();
    try {
        test::await(BlockingIO::run(checkConfigurationTask(padded)));
        FAIL() << "the text was accepted";
    } catch (const ZovavuError& error) {
        EXPECT_EQ(error.description(), expected->description());
    }

    EXPECT_NO_THROW(test::await(BlockingIO::run(checkConfigurationTask(QStringLiteral(" \t\n") + acceptedText + QStringLiteral("\n")))));
    EXPECT_THROW(test::await(BlockingIO::run(checkConfigurationTask(acceptedText + QStringLiteral("\n}")))), ZovavuError);
    EXPECT_THROW(checkConfiguration(QString()), ZovavuError);
}

TEST(ProfileContentFile, WritingReplacesAnExistingFileCompletely)
{
    const QString directory = ProfileContentFile::directory();
    const QString path = ProfileContentFile { 4 }.path();
    writeProfileContent(directory, QStringLiteral("{\"a very long earlier content\": \"") + QString(4096, QLatin1Char('x')) + QStringLiteral("\"}"), path);
    test::await(BlockingIO::run([directory, path] { writeProfileContent(directory, QStringLiteral("{}"), path); }));
    EXPECT_EQ(AtomicFile::read(path), QByteArray("{}"));
    EXPECT_EQ(configsListing(), QStringList { QStringLiteral("config_4.json") });
}

TEST(ProfileContentFile, ADirectoryThatCannotBeMadeStopsTheWrite)
{
    // A plain file named "configs" stands where the directory should be.
    const QString blocker = FilePath::sharedDirectory() + QStringLiteral("/configs");
    AtomicFile::write(blocker, "not a directory");
    const QString path = ProfileContentFile { 5 }.path();
    try {
        test::await(BlockingIO::run([blocker, path] { writeProfileContent(blocker, QStringLiteral("{}"), path); }));
        FAIL() << "the write succeeded";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("KelvraFiles"));
        EXPECT_TRUE(error.description().contains(blocker)) << error.what();
    }
    EXPECT_EQ(AtomicFile::read(blocker), QByteArray("not a directory"));
}

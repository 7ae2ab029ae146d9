/*
 * Follows profile text on its way to a content file: the text is checked, the file is named after
 * the profile id, and the bytes are written as given. A refused check must stop the chain before
 * anything touches the disk. The later tests write directly, to cover replacing a file, a blocked
 * directory and iCloud files that may already exist. The tests work in the shared and iCloud
 * directories and expect no "configs" entry at their start, so they need a fresh home each time.
 */
#include "ApplicationLibrary/profiles/ProfileConfigurationCheck.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/engine/ZovavuCheckConfig.h"
#include "Library/storage/Profile.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <limits>

using namespace kelvra;

namespace {

// Both texts are well-formed JSON. Here route.final names the outbound tagged "direct", which
// exists. In the rejected text it names "proxy", which no outbound carries, so only a check of the
// meaning can refuse it.
const QString acceptedText = QStringLiteral(
    R"({"dns":{"final":"local","servers":[{"tag":"local","type":"local"}]},"outbounds":[{"tag":"direct","type":"direct"}],"route":{"final":"direct"}})");
const QString rejectedText = QStringLiteral(R"({"outbounds":[{"tag":"direct","type":"direct"}],"route":{"final":"proxy"}})");

// A profile whose content is its own file.
Profile ownContent(qint64 id)
{
    Profile profile;
    profile.id = id;
    profile.path = Profile::ownContentPath(id);
    return profile;
}

// The storing order of a new remote profile's content: check, then name, then write.
QCoro::Task<QString> storeContent(qint64 id, QString text)
{
    // A refusal is thrown out of this await, so the lines after it do not run. The text is taken
    // by value because the coroutine still needs it after being suspended.
    co_await BlockingIO::run(checkConfigurationTask(text));
    const Profile profile = ownContent(id);
    co_await profile.writeAsync(text);
    co_return profile.path;
}

// Hidden entries are included, so a leftover temporary file with a leading dot would show up in
// the comparisons. A missing directory gives an empty list.
QStringList configsListing()
{
    return QDir(Profile::contentDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

TEST(ProfileContentFile, NamesTheFileAfterTheProfileIdInDecimal)
{
    const QString configs = FilePath::sharedDirectory() + QStringLiteral("/configs");
    // The largest id has 19 digits and must come out whole, which a narrower integer or a
    // floating-point step would spoil.
    const std::pair<qint64, const char*> rows[] = {
        { 1, "config_1.json" },
        { 12, "config_12.json" },
        { 1'000'000'007, "config_1000000007.json" },
        { std::numeric_limits<qint64>::max(), "config_9223372036854775807.json" },
    };
    EXPECT_EQ(Profile::contentDirectoryName(), QStringLiteral("configs"));
    EXPECT_EQ(Profile::contentDirectory(), configs);
    for (const auto& [id, name] : rows) {
        SCOPED_TRACE(name);
        const Profile profile = ownContent(id);
        EXPECT_EQ(profile.path, QStringLiteral("configs/") + QString::fromUtf8(name));
        EXPECT_EQ(profile.contentPath(), configs + QLatin1Char('/') + QString::fromUtf8(name));
        EXPECT_TRUE(profile.holdsOwnContent());
    }
}

TEST(ProfileContentFile, AcceptedTextIsStoredWithExactlyTheGivenBytes)
{
    // Cuts the closing brace off acceptedText, adds a "note" member and closes the object again.
    // The outer white space, the escaped slash and the non-ASCII letters would not all survive
    // parsing and writing the JSON anew.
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
    // The checker is asked directly for its error, so the test compares with that and need not
    // repeat its wording.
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
    ownContent(3).write(QStringLiteral("{}"));
    // The refused text belongs to the same id as the stored file, so a write before the check
    // would have replaced the "{}".
    EXPECT_THROW(test::await(storeContent(3, rejectedText)), ZovavuError);
    EXPECT_EQ(configsListing(), QStringList { QStringLiteral("config_3.json") });
    EXPECT_EQ(AtomicFile::read(ownContent(3).contentPath()), QByteArray("{}"));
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

    // White space around the object is accepted, but the extra brace after a newline in the next
    // line is not. Empty text is refused as well.
    EXPECT_NO_THROW(test::await(BlockingIO::run(checkConfigurationTask(QStringLiteral(" \t\n") + acceptedText + QStringLiteral("\n")))));
    EXPECT_THROW(test::await(BlockingIO::run(checkConfigurationTask(acceptedText + QStringLiteral("\n}")))), ZovavuError);
    EXPECT_THROW(checkConfiguration(QString()), ZovavuError);
}

TEST(ProfileContentFile, WritingReplacesAnExistingFileCompletely)
{
    const Profile profile = ownContent(4);
    // The earlier content is over 4096 characters long, so writing over it in place without
    // shortening the file would leave its tail behind the "{}".
    profile.write(QStringLiteral("{\"a very long earlier content\": \"") + QString(4096, QLatin1Char('x')) + QStringLiteral("\"}"));
    test::await(profile.writeAsync(QStringLiteral("{}")));
    EXPECT_EQ(AtomicFile::read(profile.contentPath()), QByteArray("{}"));
    EXPECT_EQ(configsListing(), QStringList { QStringLiteral("config_4.json") });
}

TEST(ProfileContentFile, ADirectoryThatCannotBeMadeStopsTheWrite)
{
    // A plain file named "configs" stands where the directory should be.
    const QString blocker = FilePath::sharedDirectory() + QStringLiteral("/configs");
    AtomicFile::write(blocker, "not a directory");
    try {
        test::await(ownContent(5).writeAsync(QStringLiteral("{}")));
        FAIL() << "the write succeeded";
    } catch (const DomainError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("KelvraFiles"));
        // The error has to name the path that is in the way.
        EXPECT_TRUE(error.description().contains(blocker)) << error.what();
    }
    EXPECT_EQ(AtomicFile::read(blocker), QByteArray("not a directory"));
}

TEST(ProfileContentFile, WriteUnlessReadableKeepsAReadableFileAndFillsAMissingOne)
{
    Profile iCloud;
    iCloud.type = ProfileType::iCloud;
    iCloud.path = QStringLiteral("nested/kept.json");
    const QString file = FilePath::iCloudDirectory() + QStringLiteral("/nested/kept.json");
    // Makes sure the file is missing, so the first call has to create it. The result is true when
    // the text was written and false when a readable file was kept.
    QFile::remove(file);

    EXPECT_TRUE(iCloud.writeUnlessReadable(QStringLiteral("{}")));
    EXPECT_EQ(AtomicFile::read(file), QByteArray("{}"));
    // Masks out everything but the read rights of group and others, and neither may be set.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

    AtomicFile::write(file, QByteArray(R"({"mine":true})"));
    EXPECT_FALSE(iCloud.writeUnlessReadable(QStringLiteral("{}")));
    EXPECT_EQ(AtomicFile::read(file), QByteArray(R"({"mine":true})"));

    iCloud.path = QStringLiteral("../outside.json");
    // The path leads out of the iCloud folder, so the call must throw and leave no file beside it.
    EXPECT_THROW(iCloud.writeUnlessReadable(QStringLiteral("{}")), std::exception);
    EXPECT_FALSE(QFileInfo::exists(FilePath::iCloudDirectory() + QStringLiteral("/../outside.json")));
}

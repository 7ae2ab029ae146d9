// File names made from profile names, and the files a profile is shared or saved as: the
// JSON share file and the encoded bytes.

#include "Library/core/DomainError.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileAnyExportDocument.h"
#include "Library/storage/ZovavuProfileContent.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelvra;

namespace {

// Writes the content file but creates no record in ProfileManager, so sharing and encoding must
// work from the Profile object and its file alone.
Profile stored(const QString& name, const QString& content)
{
    Profile profile;
    profile.id = 41;
    profile.name = name;
    profile.path = Profile::ownContentPath(41);
    profile.write(content);
    return profile;
}

} // namespace

TEST(ProfileFileName, NamesAreOnePlainFileWithTheSuffix)
{
    struct Case {
        QString name;
        QString expected;
    };
    // 150 characters make 300 bytes. The limit is 200 bytes, so 100 characters remain.
    const QString longName(150, QChar(0x00E9)); // two bytes each in UTF-8
    // After 199 one-byte characters this would end at byte 203. It has to go whole, as a cut
    // inside it would leave half a surrogate pair or broken UTF-8; the name stops at 199.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8F\xA0"); // four bytes, two UTF-16 units
    // The suffix is added even when the name already ends in it. Leading dots go and slashes
    // become '_', so "../a/b" turns into "_a_b". Line breaks, tabs and 0x7F vanish, a null
    // character becomes '_', outer blanks are trimmed, and a name with nothing left becomes
    // "profile". The literal is split after \x7f because the d would otherwise be read as part of
    // the hex escape.
    for (const Case& test : {
             Case { QStringLiteral("home"), QStringLiteral("home.json") },
             Case { QStringLiteral("home.json"), QStringLiteral("home.json.json") },
             Case { QStringLiteral("../a/b"), QStringLiteral("_a_b.json") },
             Case { QStringLiteral(".."), QStringLiteral("profile.json") },
             Case { QStringLiteral("..."), QStringLiteral("profile.json") },
             Case { QStringLiteral(".hidden"), QStringLiteral("hidden.json") },
             Case { QString(), QStringLiteral("profile.json") },
             Case { QStringLiteral("a\nb\tc\x7f" "d"), QStringLiteral("abcd.json") },
             Case { QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a_b.json") },
             Case { QStringLiteral("  Büro  "), QStringLiteral("Büro.json") },
             Case { longName, QString(100, QChar(0x00E9)) + QStringLiteral(".json") },
             Case { QString(199, QLatin1Char('x')) + emoji, QString(199, QLatin1Char('x')) + QStringLiteral(".json") },
         }) {
        SCOPED_TRACE(test.name.toStdString());
        const QString made = Profile::safeFileName(test.name, QStringLiteral(".json"));
        EXPECT_EQ(made, test.expected);
        // chopped(5) takes off ".json": the 200-byte limit covers the name without its suffix and
        // counts UTF-8 bytes, not characters.
        EXPECT_LE(made.chopped(5).toUtf8().size(), 200);
        // Joined to a folder, the name must still lie directly in it, which a remaining separator
        // or ".." would break.
        EXPECT_EQ(QFileInfo(QDir(QStringLiteral("/tmp/folder")).filePath(made)).absolutePath(), QStringLiteral("/tmp/folder"));
    }
}

TEST(ProfileFileName, JSONShareFileHoldsTheTextPrivatelyAndRefusesPaths)
{
    // The non-ASCII tag makes the byte comparison below depend on the file being written as UTF-8.
    const QString content = QStringLiteral("{\"outbounds\":[{\"type\":\"direct\",\"tag\":\"ü\"}]}");
    const Profile profile = stored(QStringLiteral("home"), content);
    const QUrl url = test::await(profile.generateJSONShareFileAsync(QStringLiteral("home.json")));
    const QString path = url.toLocalFile();
    EXPECT_EQ(QFileInfo(path).absolutePath(), Profile::shareDirectory());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("home.json"));
    EXPECT_EQ(test::posixMode(path), 0600);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content.toUtf8());

    // Unlike safeFileName, which repairs a name, this call refuses one that is not a plain file
    // name. Callers have to clean a profile's name first.
    for (const QString& bad : { QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x.json"),
             QStringLiteral("a/b.json"), QStringLiteral("a") + QChar(0) + QStringLiteral(".json") }) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(test::await(profile.generateJSONShareFileAsync(bad)), DomainError);
    }
}

TEST(ProfileFileName, EncodedBytesAreTheProfileFileAndAMissingFileFails)
{
    const Profile profile = stored(QStringLiteral("home"), QStringLiteral("{}"));
    const QByteArray bytes = test::await(profile.encodedContentDataAsync());
    // Decoded by the same function that reads profile files, so encoded bytes can be imported
    // again. The name comes from the profile, the configuration from its content file.
    const ZovavuProfileContent read = ZovavuProfileContent::from(bytes);
    EXPECT_EQ(read.name, QStringLiteral("home"));
    EXPECT_EQ(read.config, QStringLiteral("{}"));

    Profile missing = profile;
    // Nothing was written for id 404, so encoding must fail instead of giving a profile with an
    // empty configuration.
    missing.path = Profile::ownContentPath(404);
    EXPECT_THROW(test::await(missing.encodedContentDataAsync()), std::exception);
}

TEST(ProfileFileName, ASavedDocumentReplacesTheFileWhole)
{
    // The folder and the files in it are deleted when this object goes out of scope.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("home.bpf"));
    ProfileAnyExportDocument { QByteArray("first"), QStringLiteral("home.bpf"), ProfileAnyExportDocument::ContentType::data }.write(path);
    // Writing to a path that exists is no error, and the old bytes must not remain before or after
    // the new ones.
    ProfileAnyExportDocument { QByteArray("second"), QStringLiteral("home.bpf"), ProfileAnyExportDocument::ContentType::data }.write(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    const ProfileAnyExportDocument nowhere { QByteArray("x"), QString(), ProfileAnyExportDocument::ContentType::data };
    // The folder "missing" does not exist. write reports that as a DomainError and does not create
    // parent folders.
    EXPECT_THROW(nowhere.write(folder.filePath(QStringLiteral("missing/home.bpf"))), DomainError);
}

// Profile files (".bpf"), their import under a free name, and remote-profile import links.

#include "Library/core/FilePath.h"
#include "Library/engine/ZovavuError.h"
#include "Library/engine/ZovavuRemoteProfileImportLink.h"
#include "Library/storage/ProfileContentError.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/ZovavuProfileContent.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace kelvra;

namespace {

// Carried as plain text by the encoding tests, but the import test hands it to the engine, so it
// has to stay a configuration the engine accepts.
const QString kConfiguration = QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})");

// Sets the remote fields as well as the common ones, so a field lost in encode or from shows up as
// an inequality in the round trip. The name mixes Cyrillic with '#' and '&'.
ZovavuProfileContent remoteContent()
{
    ZovavuProfileContent content;
    content.name = QStringLiteral("Работа #1 & co");
    content.type = ProfileType::remote;
    content.remoteURL = QStringLiteral("https://example.com/profile.json");
    content.autoUpdate = true;
    content.autoUpdateInterval = 90;
    content.lastUpdated = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    content.config = kConfiguration;
    return content;
}

// Wraps any payload in a correct header and a correct zlib stream. A case built with it gets past
// the magic, version and unpacking checks, so what is refused is the payload itself or its size.
QByteArray packed(const QByteArray& payload)
{
    // On input size is the room in the buffer, on return the length really written. Without the
    // truncate below, the unused rest of the buffer would follow the stream as trailing bytes.
    uLongf size = compressBound(uLong(payload.size()));
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(bytes.data()), &size, reinterpret_cast<const Bytef*>(payload.constData()), uLong(payload.size()), 9);
    bytes.truncate(qsizetype(size));
    return QByteArrayLiteral("KVPF\x01") + bytes;
}

} // namespace

TEST(ZovavuProfileContent, RoundTripsEveryField)
{
    const ZovavuProfileContent content = remoteContent();
    EXPECT_EQ(ZovavuProfileContent::from(content.encode()), content);
    // A local profile leaves the remote fields alone, so their defaults must survive the round
    // trip too.
    ZovavuProfileContent local;
    local.name = QStringLiteral("Home");
    local.config = QStringLiteral("{}");
    EXPECT_EQ(ZovavuProfileContent::from(local.encode()), local);
}

TEST(ZovavuProfileContent, RefusesFilesThatAreNoProfile)
{
    const QByteArray good = remoteContent().encode();
    QByteArray laterVersion = good;
    // Byte 4 follows the four magic bytes and holds the version, which is 1 in a good file. The
    // rest stays intact, so only the version check can refuse this one.
    laterVersion[4] = char(2);
    struct Case {
        const char* name;
        QByteArray bytes;
        int code;
    };
    // The cases go inwards: magic, version, zlib stream, JSON, single fields, then sizes. The 17
    // MiB of blanks pack into a small file, so only a limit on the unpacked size catches them. The
    // last file is five header bytes over 16 MiB and its body is no zlib stream; tooLarge instead
    // of corrupted shows that the file size is checked before unpacking.
    const Case cases[] = {
        { "empty", QByteArray(), ProfileContentError::notAProfileFile },
        { "other magic", QByteArrayLiteral("PK\x03\x04") + good.mid(4), ProfileContentError::notAProfileFile },
        { "later version", laterVersion, ProfileContentError::unknownVersion },
        { "truncated", good.left(good.size() - 5), ProfileContentError::corrupted },
        { "trailing bytes", good + "xx", ProfileContentError::corrupted },
        { "not zlib", QByteArrayLiteral("KVPF\x01not packed"), ProfileContentError::corrupted },
        { "bad JSON", packed("{\"name\": "), ProfileContentError::badRecord },
        { "array", packed("[1,2]"), ProfileContentError::badRecord },
        { "unknown type", packed(R"({"name":"a","type":"ftp","content":"{}"})"), ProfileContentError::badRecord },
        { "remote without URL", packed(R"({"name":"a","type":"remote","content":"{}"})"), ProfileContentError::badRecord },
        { "negative interval", packed(R"({"name":"a","type":"local","content":"{}","autoUpdateInterval":-1})"), ProfileContentError::badRecord },
        { "unpacks past 16 MiB", packed(QByteArray(17 * 1024 * 1024, ' ')), ProfileContentError::tooLarge },
        { "file past 16 MiB", QByteArrayLiteral("KVPF\x01") + QByteArray(16 * 1024 * 1024, 'x'), ProfileContentError::tooLarge },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ZovavuProfileContent::from(c.bytes);
            // Reached only when from() returned. The failure is recorded without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const ProfileContentError& error) {
            EXPECT_EQ(error.code(), c.code) << error.description().toStdString();
        }
    }
}

TEST(ZovavuProfileContent, ImportsUnderAFreeNameWithAPrivateFile)
{
    ZovavuProfileContent content;
    content.name = QStringLiteral("Work");
    content.config = kConfiguration;
    // Each import is awaited before the next starts, so the search for a free name sees the
    // earlier ones: "Work" is taken, then "Work (2)", which leaves "Work (3)".
    const Profile first = test::await(content.importProfile());
    const Profile second = test::await(content.importProfile());
    const Profile third = test::await(content.importProfile());
    EXPECT_EQ(first.name, QStringLiteral("Work"));
    EXPECT_EQ(second.name, QStringLiteral("Work (2)"));
    EXPECT_EQ(third.name, QStringLiteral("Work (3)"));
    EXPECT_EQ(second.read(), kConfiguration);
    EXPECT_EQ(test::posixMode(second.contentPath()), 0600);
    // The returned profile must equal the stored record, including the id given during the import.
    EXPECT_EQ(test::await(ProfileManager::get(*second.id)), std::optional<Profile>(second));

    // A configuration the engine rejects stores nothing.
    ZovavuProfileContent broken = content;
    // Well-formed JSON with an outbound type the engine does not know, so the refusal has to come
    // from the engine's check and not from parsing.
    broken.config = QStringLiteral(R"({"outbounds":[{"type":"teleport","tag":"x"}]})");
    const qint64 before = test::await(ProfileManager::list()).size();
    EXPECT_THROW(test::await(broken.importProfile()), ZovavuError);
    EXPECT_EQ(test::await(ProfileManager::list()).size(), before);
    // Compares files with records: three imports left three of each, so a fourth file would be an
    // orphan of the rejected import. This works only while every stored profile has exactly one
    // file in this folder.
    EXPECT_EQ(QDir(FilePath::sharedDirectory() + QStringLiteral("/configs")).entryList(QDir::Files).size(), before);
}

TEST(ZovavuRemoteProfileImportLink, BuildsAndParsesEveryName)
{
    // The URL has its own '?', '&', '=' and '#'. Unless they are percent-encoded, they would end
    // the url parameter early and cut the address short.
    const QString url = QStringLiteral("https://example.com/sub?token=a&b=c#frag");
    for (const QString& name : { QStringLiteral("Work"), QStringLiteral("a#b&c=d"), QStringLiteral("  two  blanks "),
             QStringLiteral("東京 プロファイル"), QStringLiteral("مكتب"), QString() }) {
        SCOPED_TRACE(name.toStdString());
        const QString link = ZovavuBuildRemoteProfileImportLink(name, url);
        EXPECT_TRUE(link.startsWith(QStringLiteral("kelvra://import-remote-profile?url=https%3A%2F%2F")));
        const auto parsed = ZovavuParseRemoteProfileImportLink(link);
        ASSERT_TRUE(parsed.has_value());
        // The third member is the host, which the parser takes from the URL. An empty name must
        // come back empty.
        EXPECT_EQ(*parsed, (ZovavuRemoteProfileImportLink { name, url, QStringLiteral("example.com") }));
    }
}

// The parser has three outcomes: a value, nullopt for text that is no import link at all, and an
// exception for an import link that cannot be used. Callers rely on the difference between the
// last two.
TEST(ZovavuRemoteProfileImportLink, TellsOtherTextFromBrokenLinks)
{
    // The last entry only begins like an import link, so the action name must match whole and not
    // as a prefix.
    for (const QString& other : { QStringLiteral("https://example.com"), QStringLiteral("vless://x@y:1"), QStringLiteral("hello"),
             QStringLiteral("kelvra://import-remote-profile-x?url=https%3A%2F%2Fa") }) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_EQ(ZovavuParseRemoteProfileImportLink(other), std::nullopt);
    }
    for (const QString& broken : { QStringLiteral("kelvra://import-remote-profile"), QStringLiteral("kelvra://import-remote-profile?name=x"),
             QStringLiteral("kelvra://import-remote-profile?url=file%3A%2F%2F%2Fetc%2Fpasswd#x"),
             QStringLiteral("kelvra://import-remote-profile?url=https%3A%2F%2F#x") }) {
        SCOPED_TRACE(broken.toStdString());
        EXPECT_THROW(ZovavuParseRemoteProfileImportLink(broken), ZovavuError);
    }
}

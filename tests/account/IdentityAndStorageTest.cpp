// The installation's identity and the stored session.

#include "tests/account/AccountTestSupport.h"

#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "ApplicationLibrary/account/KelvraInstallId.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/UserDefaults.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>

using namespace kelvra;
using namespace kelvra::test;

namespace {

const QRegularExpression kUpperUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
// 64 lower-case hex digits, that is 32 bytes written as text.
const QRegularExpression kDeviceKey(QStringLiteral("^[0-9a-f]{64}$"));

// Returns empty bytes for every status but ok, so a missing item and an empty one look the same
// here. A test that must tell them apart reads the status itself.
QByteArray secret(const QString& service, const QString& account)
{
    const auto result = SecretStore::shared().read(service, account);
    return result.status == SecretStore::Status::ok ? result.data : QByteArray();
}

bool anyFileUnderHomeContains(const QByteArray& needle)
{
    // Hidden entries have to be asked for, or files and directories starting with a dot would be
    // left out of the search.
    QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that cannot be opened is passed over. The search compares raw bytes, so it finds
        // a value only where it is stored unencoded.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            return true;
        }
    }
    return false;
}

// Builds the time in UTC, so the expected values do not depend on the time zone of the machine.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()); }

} // namespace

TEST(InstallId, IsCreatedOnceAndAnEmptyOneIsReplaced)
{
    const QString first = KelvraInstallId::value();
    EXPECT_TRUE(kUpperUuid.match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(KelvraInstallId::value(), first);
    EXPECT_EQ(UserDefaults::standard().string(KelvraInstallId::installIdKey), first);

    // An empty stored id counts as none: the next call must make a new one and not return the
    // empty text.
    UserDefaults::standard().set(KelvraInstallId::installIdKey, QString());
    const QString replaced = KelvraInstallId::value();
    EXPECT_NE(replaced, first);
    EXPECT_TRUE(kUpperUuid.match(replaced).hasMatch());

    // The version sent is the version text and the build number joined by a plus sign.
    EXPECT_EQ(KelvraInstallId::appVersion(), KelvraUiConfig::version() + QLatin1Char('+') + QString::number(KelvraUiConfig::buildNumber()));
    EXPECT_FALSE(KelvraInstallId::deviceName().isEmpty());
}

TEST(InstallId, ConcurrentFirstCallsAgree)
{
    SecretStore::useInMemoryBackend();
    // Both lists get their full size before the threads start. Each thread then assigns only its
    // own slot, and no list grows while another thread uses it.
    QStringList ids(8);
    QStringList keys(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            ids[i] = KelvraInstallId::value();
            keys[i] = KelvraInstallId::deviceKey();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // A set of the eight results has one member only if all threads got the same value. Two
    // threads that each made their own id would give two.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 1);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 1);
}

TEST(DeviceKey, IsMadeOnceAndKeptInTheKeyring)
{
    SecretStore::useInMemoryBackend();
    const QString key = KelvraInstallId::deviceKey();
    EXPECT_TRUE(kDeviceKey.match(key).hasMatch()) << key.toStdString();
    EXPECT_EQ(KelvraInstallId::deviceKey(), key);
    // The keyring holds the key's text, not the 32 bytes it stands for.
    EXPECT_EQ(secret(KelvraInstallId::deviceKeyService, KelvraInstallId::deviceKeyAccount), key.toUtf8());
}

TEST(DeviceKey, AnExistingItemIsReturnedUnchanged)
{
    SecretStore::useInMemoryBackend();
    SecretStore::shared().write(KelvraInstallId::deviceKeyService, KelvraInstallId::deviceKeyAccount, "short-key-é");
    // A stored key is not checked against the usual form. It may be short and hold non-ASCII
    // letters, and replacing it would change the identity of an existing installation.
    EXPECT_EQ(KelvraInstallId::deviceKey(), QStringLiteral("short-key-é"));
}

TEST(DeviceKey, WithoutAKeyringTheKeyOfThisRunIsReusedAndNeverWrittenElsewhere)
{
    // The argument makes the backend refuse, which stands in for a system without a working
    // keyring.
    SecretStore::useInMemoryBackend(true);
    const QString key = KelvraInstallId::deviceKey();
    EXPECT_TRUE(kDeviceKey.match(key).hasMatch());
    // With nothing stored, the second call can only agree if the key is held in memory for the
    // run.
    EXPECT_EQ(KelvraInstallId::deviceKey(), key);
    KelvraInstallId::value();
    // Making the install id and writing out the defaults puts real files under the home first, so
    // the search that follows also covers what the defaults would have saved.
    UserDefaults::standard().synchronize();
    EXPECT_FALSE(anyFileUnderHomeContains(key.toUtf8()));

    // Once the keyring works again the same key is stored there.
    SecretStore::useInMemoryBackend();
    EXPECT_EQ(KelvraInstallId::deviceKey(), key);
    // The call just above did more than return the key from memory: it also wrote it to the
    // keyring, so later runs will find it.
    EXPECT_EQ(secret(KelvraInstallId::deviceKeyService, KelvraInstallId::deviceKeyAccount), key.toUtf8());
}

TEST(DeviceKey, UnreadableStoredKeyGivesOneKeyForTheRun)
{
    SecretStore::useInMemoryBackend();
    // These two bytes are not valid UTF-8, so the item exists but cannot be read as text.
    SecretStore::shared().write(KelvraInstallId::deviceKeyService, KelvraInstallId::deviceKeyAccount, QByteArray("\xff\xfe"));
    const QString key = KelvraInstallId::deviceKey();
    EXPECT_TRUE(kDeviceKey.match(key).hasMatch());
    EXPECT_EQ(KelvraInstallId::deviceKey(), key);
    // The unreadable item is left alone.
    EXPECT_EQ(secret(KelvraInstallId::deviceKeyService, KelvraInstallId::deviceKeyAccount), QByteArray("\xff\xfe"));
}

TEST(AuthStorage, SaveLoadAndClear)
{
    SecretStore::useInMemoryBackend();
    EXPECT_EQ(KelvraAuthStorage::load(), std::nullopt);

    // The session is split: the token goes to the keyring, email and expiry to the defaults. The
    // expiry is stored in whole seconds, so the 750 milliseconds are gone when it is loaded.
    ASSERT_TRUE(KelvraAuthStorage::save({ "tok", "a@b.io", utc(2025, 1, 31, 18, 5, 0, 750) }));
    EXPECT_EQ(secret(KelvraAuthStorage::tokenService, KelvraAuthStorage::tokenAccount), QByteArray("tok"));
    EXPECT_EQ(UserDefaults::standard().string(KelvraAuthStorage::expiresAtKey), QStringLiteral("2025-01-31T18:05:00Z"));
    EXPECT_EQ(KelvraAuthStorage::load(), (AuthSession { "tok", "a@b.io", utc(2025, 1, 31, 18, 5, 0) }));

    // Saving without an expiry has to remove the stored one. Otherwise "tok2" would load with the
    // expiry of the token before it.
    ASSERT_TRUE(KelvraAuthStorage::save({ "tok2", "a@b.io", std::nullopt }));
    EXPECT_FALSE(UserDefaults::standard().contains(KelvraAuthStorage::expiresAtKey));
    EXPECT_EQ(KelvraAuthStorage::load(), (AuthSession { "tok2", "a@b.io", std::nullopt }));

    KelvraAuthStorage::clear();
    EXPECT_EQ(KelvraAuthStorage::load(), std::nullopt);
    EXPECT_FALSE(UserDefaults::standard().contains(KelvraAuthStorage::emailKey));
}

TEST(AuthStorage, AnUnparsableExpiryLoadsWithoutOneAndDefaultsAloneAreNoSession)
{
    SecretStore::useInMemoryBackend();
    UserDefaults::standard().set(KelvraAuthStorage::emailKey, QStringLiteral("a@b.io"));
    // The stored form ends in "Z"; without it the text does not count as an expiry.
    UserDefaults::standard().set(KelvraAuthStorage::expiresAtKey, QStringLiteral("2025-01-31T18:05:00"));
    // Email and expiry alone make no session: without a token there is nothing to load.
    EXPECT_EQ(KelvraAuthStorage::load(), std::nullopt);

    SecretStore::shared().write(KelvraAuthStorage::tokenService, KelvraAuthStorage::tokenAccount, "tok");
    // The bad expiry is dropped and the token still loads, so damage there does not sign the user
    // out.
    EXPECT_EQ(KelvraAuthStorage::load(), (AuthSession { "tok", "a@b.io", std::nullopt }));
}

TEST(AuthStorage, LegacyDefaultsTokenMovesIntoTheKeyringOnce)
{
    SecretStore::useInMemoryBackend();
    UserDefaults::standard().set(KelvraAuthStorage::legacyTokenKey, QStringLiteral("old-token"));
    UserDefaults::standard().set(KelvraAuthStorage::emailKey, QStringLiteral("a@b.io"));
    // Loading does the move as well: it returns the old token, stores it in the keyring and
    // removes it from the defaults.
    EXPECT_EQ(KelvraAuthStorage::load(), (AuthSession { "old-token", "a@b.io", std::nullopt }));
    EXPECT_FALSE(UserDefaults::standard().contains(KelvraAuthStorage::legacyTokenKey));
    EXPECT_EQ(secret(KelvraAuthStorage::tokenService, KelvraAuthStorage::tokenAccount), QByteArray("old-token"));
    // The defaults no longer hold the token, so this second load must get it from the keyring.
    EXPECT_EQ(KelvraAuthStorage::load()->token, QStringLiteral("old-token"));
}

TEST(AuthStorage, LegacyKeyringItemMovesAndIsDeleted)
{
    SecretStore::useInMemoryBackend();
    // An empty current item does not hide the legacy token.
    SecretStore::shared().write(KelvraAuthStorage::tokenService, KelvraAuthStorage::tokenAccount, "");
    // The older item has the same account name and differs only in its service.
    SecretStore::shared().write(KelvraAuthStorage::legacyTokenService, KelvraAuthStorage::tokenAccount, "legacy");
    EXPECT_EQ(KelvraAuthStorage::load()->token, QStringLiteral("legacy"));
    EXPECT_EQ(secret(KelvraAuthStorage::tokenService, KelvraAuthStorage::tokenAccount), QByteArray("legacy"));
    // Checks the status directly, because the secret helper would return the same empty bytes for
    // an item that was emptied but not deleted.
    EXPECT_EQ(SecretStore::shared().read(KelvraAuthStorage::legacyTokenService, KelvraAuthStorage::tokenAccount).status,
        SecretStore::Status::notFound);
}

TEST(AuthStorage, RefusingKeyringSavesNothingAndLeavesLegacyTokensWhereTheyAre)
{
    SecretStore::useInMemoryBackend(true);
    UserDefaults::standard().set(KelvraAuthStorage::emailKey, QStringLiteral("kept@b.io"));
    EXPECT_FALSE(KelvraAuthStorage::save({ "tok", "new@b.io", std::nullopt }));
    // A failed save must leave the defaults untouched. Otherwise the new email would sit beside a
    // token that was never stored.
    EXPECT_EQ(UserDefaults::standard().string(KelvraAuthStorage::emailKey), QStringLiteral("kept@b.io"));

    UserDefaults::standard().set(KelvraAuthStorage::legacyTokenKey, QStringLiteral("old-token"));
    // The old token cannot be moved, so no session is returned. It stays in the defaults, where a
    // later load can still move it once the keyring works.
    EXPECT_EQ(KelvraAuthStorage::load(), std::nullopt);
    EXPECT_EQ(UserDefaults::standard().string(KelvraAuthStorage::legacyTokenKey), QStringLiteral("old-token"));
}

/*
 * Drives KelvraProfileImporter through its whole cycle and checks what is left on disk, in the
 * profile list and in the preferences. importProfile stores a configuration under a local profile
 * and selects it, reapplyRoutingPolicy and reapplyPolicies rewrite that profile's content file,
 * and removeProfile takes it away together with the tunnel files and the catalog cache. The tests
 * expect no profile to exist when they begin, as the checks for an empty list and for order 0
 * show. Whether a file was rewritten is read from its modification time, since equal bytes alone
 * would not tell.
 */
#include "tests/catalog/CatalogServiceTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/core/Sha256.h"
#include "Library/core/Variant.h"
#include "Library/engine/ZovavuError.h"
#include "Library/storage/KelvraAppFilterConfig.h"
#include "Library/storage/KelvraAppFilterSnapshotStore.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace kelvra;
using namespace kelvra::test;

namespace {

const QString kLink = QStringLiteral(
    "vless://0b7c1f3e-93c4-4d57-8f0b-6c8d9a1e2f30@de1.example.net:443?security=reality&sni=www.example.com&pbk=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
const QString kName = KelvraProfileImporter::productProfileName;

// The base configuration as a caller hands it over: valid, but not in the re-applied form.
QString configurationText() { return KelvraVlessToRoziRudConverter::configurationJSON(kLink) + QStringLiteral("\n"); }

// Throws instead of using ASSERT_TRUE, because the fatal gtest macros need a function that returns
// void. An uncaught exception still fails the running test.
Profile importedProfile()
{
    const std::optional<Profile> profile = await(KelvraProfileImporter::productProfile(kName));
    if (!profile) {
        throw std::runtime_error("no product profile");
    }
    return *profile;
}

QString contentPath(const Profile& profile) { return sharedFile(profile.path); }

// A rewrite with the same bytes still moves this time, which is how a skipped write is told from a
// repeated one.
QDateTime modified(const QString& path) { return QFileInfo(path).lastModified(); }

// Starts from the default policy and adds one direct rule; its "corp.test" is what a later test
// looks for in the written configuration.
KelvraRoutingPolicy customRouting()
{
    KelvraRoutingPolicy policy = KelvraRoutingPolicy::defaultPolicy();
    policy.mode = KelvraRoutingMode::customRules;
    policy.rules = { KelvraRoutingRule::validated(KelvraRoutingRule::Kind::domainSuffix, QStringLiteral("corp.test"), KelvraRoutingAction::direct) };
    return policy;
}

// The single program rule shows up in a configuration as "process_path", so its presence or
// absence there tells whether the app filter was applied.
KelvraAppFilterPolicy blockingEnv()
{
    KelvraAppFilterPolicy policy;
    policy.rules = { programRule(QStringLiteral("/usr/bin/env"), KelvraAppFilterAction::block) };
    return policy;
}

Profile userProfile(ProfileType type, const QString& name)
{
    Profile profile;
    // The id has to be known before the record is created, because a profile's own content path is
    // built from it. The iCloud type takes a fixed file name instead.
    profile.id = await(ProfileManager::nextID());
    profile.name = name;
    profile.type = type;
    profile.path = type == ProfileType::iCloud ? QStringLiteral("Kelvra.json") : Profile::ownContentPath(*profile.id);
    if (type == ProfileType::remote) {
        profile.remoteURL = QStringLiteral("https://profiles.example/kelvra.json");
    }
    profile = await(ProfileManager::create(profile));
    // These bytes are the marker the tests compare later to prove that the user's file was left
    // alone.
    writeFile(profile.contentPath(), "{\"user\":true}");
    return profile;
}

} // namespace

TEST(ProfileImporter, TheFirstImportCreatesSelectsAndHardensTheProfile)
{
    // Cleared first, so that the selection checked below can only come from the import.
    SharedPreferences::selectedProfileID.set(-1);

    // True means that the content was written; an import that finds the same content returns
    // false.
    EXPECT_TRUE(await(KelvraProfileImporter::importProfile(configurationText(), kName)));

    const Profile profile = importedProfile();
    EXPECT_EQ(profile.name, kName);
    EXPECT_EQ(profile.type, ProfileType::local);
    EXPECT_EQ(profile.order, 0);
    EXPECT_EQ(profile.path, Profile::ownContentPath(*profile.id));
    EXPECT_FALSE(profile.remoteURL || profile.autoUpdate || profile.lastUpdated);
    // The text is stored byte for byte, the trailing newline included; only re-applying a policy
    // changes its form.
    EXPECT_EQ(readFile(contentPath(profile)), configurationText().toUtf8());
    EXPECT_EQ(posixMode(contentPath(profile)), 0600);
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), *profile.id);
    EXPECT_TRUE(await(KelvraProfileImporter::profileFileExists(kName)));
}

TEST(ProfileImporter, AnUnchangedImportWritesNothingButHardensAndSelectsAgain)
{
    await(KelvraProfileImporter::importProfile(configurationText(), kName));
    const Profile profile = importedProfile();
    const QDateTime before = modified(contentPath(profile));
    // The mode is loosened and the selection cleared, so the second import has to repair both.
    // Changing permissions does not touch the modification time taken above.
    QFile::setPermissions(contentPath(profile), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    SharedPreferences::selectedProfileID.set(-1);
    // Gives a rewrite a later timestamp, so that an unwanted one shows in the comparison below.
    QThread::msleep(20);

    EXPECT_FALSE(await(KelvraProfileImporter::importProfile(configurationText(), kName)));

    EXPECT_EQ(modified(contentPath(profile)), before);
    EXPECT_EQ(posixMode(contentPath(profile)), 0600);
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), *profile.id);
    EXPECT_EQ(importedProfile().id, profile.id);
}

TEST(ProfileImporter, AMissingContentFileCountsAsChanged)
{
    await(KelvraProfileImporter::importProfile(configurationText(), kName));
    const Profile profile = importedProfile();
    // Only the file goes; the record stays in the list. profileFileExists must therefore look at
    // the disk and not just at the record.
    QFile::remove(contentPath(profile));
    EXPECT_FALSE(await(KelvraProfileImporter::profileFileExists(kName)));

    EXPECT_TRUE(await(KelvraProfileImporter::importProfile(configurationText(), kName)));
    EXPECT_EQ(readFile(contentPath(profile)), configurationText().toUtf8());
    EXPECT_EQ(posixMode(contentPath(profile)), 0600);
}

TEST(ProfileImporter, ARejectedConfigurationCreatesNothing)
{
    // The JSON is well formed but names an outbound type the engine does not know, so the failure
    // comes from the engine's check and not from parsing.
    const auto failure = failureOf(KelvraProfileImporter::importProfile(QStringLiteral(R"({"outbounds":[{"type":"teleport"}]})"), kName));
    EXPECT_TRUE(as<ZovavuError>(failure));
    EXPECT_FALSE(await(KelvraProfileImporter::productProfile(kName)));
    EXPECT_TRUE(await(ProfileManager::list()).isEmpty());
    // Not even the folder may appear, so the check has to come before any directory or record is
    // made.
    EXPECT_FALSE(QFileInfo::exists(sharedFile(QStringLiteral("configs"))));
}

TEST(ProfileImporter, AUsersProfileWithTheProductsNameIsNeverTheProductProfile)
{
    // Both share the product's name but not its local type, so a lookup by name alone would pick
    // up a user's profile here.
    const Profile remote = userProfile(ProfileType::remote, kName);
    const Profile iCloud = userProfile(ProfileType::iCloud, kName);

    EXPECT_TRUE(await(KelvraProfileImporter::importProfile(configurationText(), kName)));
    const Profile product = importedProfile();
    EXPECT_NE(product.id, remote.id);
    EXPECT_NE(product.id, iCloud.id);
    EXPECT_EQ(readFile(remote.contentPath()), "{\"user\":true}");

    // Removal has to find the product profile by the same rule as the import, or it would delete
    // one of the two user profiles.
    await(KelvraProfileImporter::removeProfile());
    EXPECT_TRUE(await(ProfileManager::get(*remote.id)));
    EXPECT_TRUE(await(ProfileManager::get(*iCloud.id)));
    EXPECT_EQ(readFile(remote.contentPath()), "{\"user\":true}");
    EXPECT_EQ(readFile(iCloud.contentPath()), "{\"user\":true}");
    EXPECT_FALSE(await(ProfileManager::get(*product.id)));
}

TEST(ProfileImporter, ReapplyingNeedsTheProductProfileAndAJsonObject)
{
    // Nothing has been imported yet, so there is no profile whose content could be rewritten.
    const auto missing = as<DomainError>(failureOf(KelvraProfileImporter::reapplyRoutingPolicy(KelvraRoutingPolicy::defaultPolicy())));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->domain(), QStringLiteral("KelvraRouting"));
    EXPECT_EQ(missing->code(), 1);
    EXPECT_EQ(missing->description(), QStringLiteral("Prepared VPN profile is missing"));

    await(KelvraProfileImporter::importProfile(configurationText(), kName));
    const Profile profile = importedProfile();
    // Valid JSON of the wrong shape: an array has no members to put routing into. The error is
    // reported as invalidRule, and the file keeps its bytes.
    writeFile(contentPath(profile), "[1,2]");
    const auto notObject = as<KelvraRoutingError>(failureOf(KelvraProfileImporter::reapplyRoutingPolicy(KelvraRoutingPolicy::defaultPolicy())));
    ASSERT_TRUE(notObject);
    EXPECT_EQ(notObject->errorCase(), KelvraRoutingError::Case::invalidRule);
    EXPECT_EQ(readFile(contentPath(profile)), "[1,2]");

    // Text that does not parse fails as well. The kind of failure is left open here; what counts
    // is that the file is not overwritten.
    writeFile(contentPath(profile), "{not json");
    EXPECT_TRUE(failureOf(KelvraProfileImporter::reapplyRoutingPolicy(KelvraRoutingPolicy::defaultPolicy())));
    EXPECT_EQ(readFile(contentPath(profile)), "{not json");
}

TEST(ProfileImporter, ReapplyingWritesOnlyWhatChangedAndReturnsTheDigest)
{
    await(KelvraProfileImporter::importProfile(configurationText(), kName));
    const Profile profile = importedProfile();

    const QString first = await(KelvraProfileImporter::reapplyRoutingPolicy(customRouting()));
    const QByteArray written = readFile(contentPath(profile));
    // The digest covers the exact bytes on disk, so a caller can match the file against it without
    // reading the configuration itself.
    EXPECT_EQ(first, Sha256::hex(written));
    // The re-applied form is compact. The imported text ended in a newline, so its absence also
    // proves that the file was rewritten.
    EXPECT_FALSE(written.contains('\n'));
    EXPECT_TRUE(written.startsWith("{\"dns\":{"));
    EXPECT_TRUE(written.contains("corp.test"));
    EXPECT_EQ(posixMode(contentPath(profile)), 0600);

    const QDateTime before = modified(contentPath(profile));
    QThread::msleep(20);
    // The same policy gives the same bytes and therefore the same digest, and the untouched
    // modification time shows that the write was skipped.
    EXPECT_EQ(await(KelvraProfileImporter::reapplyRoutingPolicy(customRouting())), first);
    EXPECT_EQ(modified(contentPath(profile)), before);
}

TEST(ProfileImporter, ReapplyingPoliciesStoresTheSnapshotOrTheFailSafeForm)
{
    // Set before the import, so that both steps run in the system-extension variant.
    Variant::useSystemExtension = true;
    await(KelvraProfileImporter::importProfile(configurationText(), kName));
    const Profile profile = importedProfile();

    await(KelvraProfileImporter::reapplyPolicies(customRouting(), blockingEnv(), true));
    const QString withRules = QString::fromUtf8(readFile(contentPath(profile)));
    const auto section = KelvraAppFilterConfig::section(withRules);
    // Fatal on failure, because the lines below dereference both the section and its digest.
    ASSERT_TRUE(section && section->snapshotSHA256);
    // The digest written into the configuration is the key to the stored snapshot: load takes it
    // directly, and loadedFor finds it from the configuration text.
    EXPECT_TRUE(KelvraAppFilterSnapshotStore::load(*section->snapshotSHA256));
    EXPECT_EQ(KelvraAppFilterSnapshotStore::loadedFor(withRules)->snapshotSHA256, *section->snapshotSHA256);
    EXPECT_TRUE(withRules.contains(QStringLiteral("process_path")));

    // The policies are the same as before and only the last argument differs. The configuration is
    // now marked fail-safe and the program rule is gone from it, although blockingEnv still asks
    // for it.
    await(KelvraProfileImporter::reapplyPolicies(customRouting(), blockingEnv(), false));
    const QString failSafe = QString::fromUtf8(readFile(contentPath(profile)));
    EXPECT_TRUE(KelvraAppFilterConfig::section(failSafe)->failSafe);
    EXPECT_FALSE(failSafe.contains(QStringLiteral("process_path")));
}

TEST(ProfileImporter, ACancelledReapplicationWritesNothing)
{
    await(KelvraProfileImporter::importProfile(configurationText(), kName));
    const Profile profile = importedProfile();
    const CancellationToken cancel;
    // Cancelled before the call starts, so the file must still hold the imported text with its
    // newline and not the compact form.
    cancel.cancel();
    EXPECT_TRUE(as<CancelledError>(failureOf(KelvraProfileImporter::reapplyRoutingPolicy(customRouting(), cancel))));
    EXPECT_EQ(readFile(contentPath(profile)), configurationText().toUtf8());
}

TEST(ProfileImporter, RemovalClearsTheProfileTheTunnelFilesAndTheCatalogCache)
{
    await(KelvraProfileImporter::importProfile(configurationText(), kName));
    const Profile profile = importedProfile();
    // The contents do not matter; the files only have to exist so that their removal can be seen.
    for (const QString& name : { QStringLiteral("start_options.plist"), QStringLiteral("configuration.json"), KelvraCatalogCacheCodec::fileName }) {
        writeFile(sharedFile(name), "x");
    }
    // A prepared state is stored as well, because removal has to clear the tunnel state along with
    // the files.
    KelvraTunnelStateStore::shared().setPrepared({ QStringLiteral("de"), QStringLiteral("Germany"), QStringLiteral("de"),
        QString(64, QLatin1Char('a')), QStringLiteral("p"), QString(64, QLatin1Char('b')), QStringLiteral("r"), 1, false });

    await(KelvraProfileImporter::removeProfile());

    EXPECT_FALSE(await(ProfileManager::get(*profile.id)));
    EXPECT_FALSE(QFileInfo::exists(contentPath(profile)));
    for (const QString& name : { QStringLiteral("start_options.plist"), QStringLiteral("configuration.json"), KelvraCatalogCacheCodec::fileName }) {
        EXPECT_FALSE(QFileInfo::exists(sharedFile(name))) << name.toStdString();
    }
    EXPECT_FALSE(KelvraTunnelStateStore::shared().prepared());

    // The next import makes a new profile under a new id.
    await(KelvraProfileImporter::importProfile(configurationText(), kName));
    EXPECT_NE(importedProfile().id, profile.id);
}

TEST(ProfileImporter, RemovalWithoutAProfileStillClearsTheRest)
{
    // No import comes first, so removal must not stop early when it finds no product profile.
    writeFile(sharedFile(QStringLiteral("configuration.json")), "x");
    writeFile(sharedFile(KelvraCatalogCacheCodec::fileName), "x");
    await(KelvraProfileImporter::removeProfile());
    EXPECT_FALSE(QFileInfo::exists(sharedFile(QStringLiteral("configuration.json"))));
    EXPECT_FALSE(QFileInfo::exists(sharedFile(KelvraCatalogCacheCodec::fileName)));
}

TEST(ProfileImporter, RemovalDeletesNoFileOutsideTheSharedFolder)
{
    await(KelvraProfileImporter::importProfile(configurationText(), kName));
    const Profile profile = importedProfile();
    // "configs" now leads out of the shared folder through a symbolic link.
    const QString outside = home() + QStringLiteral("/outside");
    QDir().rename(sharedFile(QStringLiteral("configs")), outside);
    QFile::link(outside, sharedFile(QStringLiteral("configs")));
    // The profile's path still resolves through the link. Without this check the test could pass
    // merely because the path was broken.
    ASSERT_TRUE(QFileInfo::exists(contentPath(profile)));

    await(KelvraProfileImporter::removeProfile());

    // The record goes even though its file stays: removal must look at where the path really
    // leads, not at its text, which still begins with the shared folder.
    EXPECT_FALSE(await(ProfileManager::get(*profile.id)));
    EXPECT_TRUE(QFileInfo::exists(outside + QLatin1Char('/') + QFileInfo(profile.path).fileName()));
}

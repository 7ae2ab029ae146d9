// The user's pick and the start-up preparation, checked on disk: the product's engine
// profile through the importer, its selection, the nine-field prepared-profile record and
// the "kelvra_region" keys; quick picks, a sign-out during an import, and the reset.

#include "tests/regions/RegionTestSupport.h"
#include "tests/support/HeldWorkers.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/core/Sha256.h"
#include "Library/core/UuidText.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

// With nothing picked yet, the tests find de-1 prepared by a settled manager, so a pick of nl-1 is
// a visible change on disk and a pick of de-1 is not.
const QList<ServerEntry> kSelectionServers {
    { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), vlessLink(QStringLiteral("de1.example.net"), QStringLiteral("Kelvra DE")) },
    { QStringLiteral("nl-1"), QStringLiteral("Netherlands"), QStringLiteral("nl"), vlessLink(QStringLiteral("nl1.example.net"), QStringLiteral("Kelvra NL")) },
};

void serveRegions(RegionFixture& fixture) { fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kSelectionServers))); }

// Returns a copy, so a test can alter the link of one region without touching the manager's own
// list. An unknown id throws, which ends the test at the lookup instead of in some later
// comparison.
KelvraRegionItem regionOf(const KelvraRegionManager& manager, const QString& id)
{
    for (const KelvraRegionItem& region : manager.regions()) {
        if (region.server.id == id) {
            return region;
        }
    }
    throw std::runtime_error("no such region");
}

// Picks overwrite one engine profile instead of adding more, so exactly one must be listed. The
// check does not stop the test, and value(0) yields a default Profile on an empty list, where
// first() would not be allowed.
Profile productProfile()
{
    const QList<Profile> profiles = await(ProfileManager::list());
    EXPECT_EQ(profiles.size(), 1);
    return profiles.value(0);
}

} // namespace

TEST(Selection, APickWritesTheProfileTheRecordAndTheSelectionToDisk)
{
    RegionFixture fixture;
    serveRegions(fixture);
    KelvraRegionManager& manager = settledManager(fixture);
    ASSERT_EQ(manager.preparedProfileId(), QStringLiteral("de-1"));
    // Read once the initial load is over, so the comparison at the end sees only what the pick
    // itself did.
    const qint64 revision = manager.subscriptionProfileRevision();

    const KelvraRegionItem netherlands = regionOf(manager, QStringLiteral("nl-1"));
    // The spy is attached after the settled manager has prepared de-1, so the expected count of
    // one belongs to the pick alone.
    QSignalSpy stored(&manager, &KelvraRegionManager::engineProfileStored);
    await(manager.selectRegion(netherlands));
    // The engine pages, which list the engine profiles, hear of it.
    EXPECT_EQ(stored.count(), 1);

    // The engine profile, through the importer, selected.
    const Profile profile = productProfile();
    EXPECT_EQ(profile.name, QStringLiteral("Kelvra"));
    // A profile without an id compares as -1 here instead of dereferencing an empty optional.
    EXPECT_EQ(SharedPreferences::selectedProfileID.get(), profile.id.value_or(-1));
    const QByteArray configuration = readFile(sharedFile(profile.path));
    // The same bytes are hashed against the record further down, so an empty file has to end the
    // test here.
    ASSERT_FALSE(configuration.isEmpty());
    EXPECT_TRUE(configuration.contains("nl1.example.net"));

    // The nine-field record, in the tunnel state file.
    const nlohmann::json prepared = readJson(sharedFile(QStringLiteral("kelvra_tunnel_state.json")))["prepared"];
    EXPECT_EQ(prepared["regionID"], "nl-1");
    EXPECT_EQ(prepared["countryName"], netherlands.countryName.toStdString());
    EXPECT_EQ(prepared["countryCode"], "nl");
    EXPECT_EQ(prepared["ownerID"], fixture.account().accountOwnerID().toStdString());
    // The id differs from one preparation to the next, so only its shape can be checked.
    EXPECT_TRUE(UuidText::isUuid(QString::fromStdString(prepared["preparationID"].get<std::string>())));
    // The digest is computed over the bytes read back from disk, which ties the record to the file
    // as it was stored and not to some earlier form of the configuration.
    EXPECT_EQ(prepared["configurationSHA256"], Sha256::hex(configuration).toStdString());
    EXPECT_EQ(prepared["routingRevision"], fixture.routing().policy().revision.toStdString());
    EXPECT_EQ(prepared["formatVersion"], 1);
    EXPECT_EQ(prepared["reservedFlag"], false);

    // The "kelvra_region" keys.
    const nlohmann::json keys = regionDefaultsOnDisk();
    EXPECT_EQ(keys["kelvra_selected_region_id"], "nl-1");
    EXPECT_EQ(keys["kelvra_selected_region_name"], netherlands.countryName.toStdString());
    EXPECT_EQ(keys["kelvra_selected_region_flag"], "🇳🇱");
    EXPECT_EQ(keys["kelvra_prepared_profile_id"], "nl-1");
    // The tag is the name given to the link, "Kelvra NL", and not the server's country name,
    // "Netherlands".
    EXPECT_EQ(keys["kelvra_prepared_profile_tag"], "Kelvra NL");

    EXPECT_EQ(manager.selectedRegion(), netherlands);
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("nl-1"));
    EXPECT_TRUE(manager.profileReady());
    // A pick never counts as a change of the account's profile list.
    EXPECT_EQ(manager.subscriptionProfileRevision(), revision);
    // The config_prepared line carries no region id, so an earlier preparation may have left the
    // same text. The last occurrence is therefore the one compared with the pick. A missing line
    // gives -1, which cannot be greater than the index of a region_selected line that was found.
    EXPECT_GT(journalEntries().lastIndexOf(QStringLiteral("[profile] config_prepared dns=DoH applied=false")),
        indexOf(QStringLiteral("[region] region_selected id=nl-1")));
}

TEST(Selection, TwoQuickPicksPrepareAndPublishOnlyTheSecond)
{
    RegionFixture fixture;
    serveRegions(fixture);
    KelvraRegionManager& manager = settledManager(fixture);
    // The record the start left for de-1. The second pick goes to de-1 again, so the region id
    // alone could not show that anything was prepared anew; the preparation id can.
    const KelvraPreparedProfile before = KelvraTunnelStateStore::shared().prepared().value_or(KelvraPreparedProfile());

    auto first = manager.selectRegion(regionOf(manager, QStringLiteral("nl-1")));
    // Made before the first pick is awaited, so the first is still under way when it is
    // superseded. The superseded pick must end with CancelledError, while the second must end
    // without an error.
    auto second = manager.selectRegion(regionOf(manager, QStringLiteral("de-1")));
    EXPECT_TRUE(is<CancelledError>(failureOf(std::move(first))));
    await(std::move(second));

    // A missing record becomes a default one, which then fails the comparison with de-1.
    const KelvraPreparedProfile record = KelvraTunnelStateStore::shared().prepared().value_or(KelvraPreparedProfile());
    EXPECT_EQ(record.regionID, QStringLiteral("de-1"));
    EXPECT_NE(record.preparationID, before.preparationID);
    EXPECT_EQ(KelvraRegionStorage::selectedRegionID(), QStringLiteral("de-1"));
    EXPECT_EQ(manager.selectedRegion().value_or(KelvraRegionItem()).server.id, QStringLiteral("de-1"));
    // The first import may have happened; the second overwrote it.
    EXPECT_TRUE(readFile(sharedFile(productProfile().path)).contains("de1.example.net"));
    // Both picks count, the cancelled one too: the revision goes from 0 to 2.
    EXPECT_EQ(manager.operations().manualSelectionRevision(), 2);
}

TEST(Selection, AnUnconnectableRegionIsRefusedButStillSupersedes)
{
    RegionFixture fixture;
    serveRegions(fixture);
    KelvraRegionManager& manager = settledManager(fixture);
    // Taken after settling, because the check below is relative: the refused pick must move the
    // number by exactly one from here.
    const qint64 generation = manager.operations().generation();

    // A link of blanks only.
    KelvraRegionItem blank = regionOf(manager, QStringLiteral("nl-1"));
    // Only the copy changes. The id stays nl-1 and the manager's list keeps its good link, so the
    // refusal must come from the item that was handed over.
    blank.server.vlessUri = QStringLiteral(" \n ");
    const std::exception_ptr failure = failureOf(manager.selectRegion(blank));
    // This has to stop the test: rethrowing an empty exception_ptr is undefined, and an exception
    // of another type would get past the catch below.
    ASSERT_TRUE(is<DomainError>(failure));
    try {
        std::rethrow_exception(failure);
    } catch (const DomainError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("KelvraRegion"));
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.description(), QStringLiteral("Region unavailable"));
    }
    // A refused pick still advances the generation and the manual revision, so work begun under
    // the older numbers counts as superseded. The profile prepared before stays in place, since
    // the refusal replaces nothing.
    EXPECT_EQ(manager.operations().generation(), generation + 1);
    EXPECT_EQ(manager.operations().manualSelectionRevision(), 1);
    EXPECT_GE(indexOf(QStringLiteral("[region] Selected region unavailable id=nl-1")), 0);
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("de-1"));
    EXPECT_TRUE(manager.profileReady());
}

TEST(Selection, ALinkWithBlanksAroundItIsPrepared)
{
    RegionFixture fixture;
    serveRegions(fixture);
    KelvraRegionManager& manager = settledManager(fixture);

    KelvraRegionItem netherlands = regionOf(manager, QStringLiteral("nl-1"));
    // Blanks around a usable link are tolerated, whereas a link of nothing but blanks is refused
    // as in the test before.
    netherlands.server.vlessUri = QStringLiteral(" \n") + netherlands.server.vlessUri + QStringLiteral("  ");
    await(manager.selectRegion(netherlands));
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("nl-1"));
    EXPECT_GE(indexOf(QStringLiteral("[profile] vless_valid id=nl-1")), 0);
}

TEST(Selection, AStartupPreparationSupersededByAPickIsNoError)
{
    RegionFixture fixture;
    serveRegions(fixture);
    KelvraRegionManager& manager = settledManager(fixture);

    // The start-up preparation takes the import lock and waits for its first piece of work;
    // the pick comes then, and finds it in the middle.
    HeldWorkers workers;
    // The preparation is given the generation of this moment. The pick then moves the generation
    // on, and the preparation finds its own number out of date after its import, which is the
    // reason the journal line at the end names.
    auto startup = manager.prepareAtStartup(manager.operations().generation());
    EXPECT_TRUE(manager.isPreparingProfile());
    auto pick = manager.selectRegion(regionOf(manager, QStringLiteral("nl-1")));
    // Must come before the awaits, as both tasks depend on the held work.
    workers.release();
    await(std::move(pick));
    // Ends without throwing. A superseded pick fails with CancelledError, but a superseded
    // start-up preparation reports nothing to its caller and leaves no prepare error behind.
    await(std::move(startup));

    EXPECT_FALSE(manager.isPreparingProfile());
    EXPECT_FALSE(manager.profilePrepareError());
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("nl-1"));
    EXPECT_GE(indexOf(QStringLiteral("[profile] profile_operation_cancelled source=startup reason=generation_changed_after_import")), 0);
}

TEST(Selection, ASignOutDuringTheImportFailsThePickAndResetsTheManager)
{
    RegionFixture fixture;
    // Stored before the manager is asked for, so that it starts signed in and loads its regions
    // from the account's profile path.
    storeSession(fixture.server, QStringLiteral("token-1"));
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(200, serverList(kSelectionServers)));
    KelvraRegionManager& manager = settledManager(fixture);
    ASSERT_TRUE(manager.profileReady());
    ASSERT_FALSE(manager.regions().isEmpty());
    const KelvraRegionItem selected = *manager.selectedRegion();

    // Asked for while the profile is still listed; after the sign-out there is no entry left to
    // give the path.
    const QString contentPath = productProfile().contentPath();
    // The pick holds the product-profile lock through its import; the sign-out's removal
    // waits for it and then removes what the import wrote.
    auto pick = manager.selectRegion(regionOf(manager, QStringLiteral("nl-1")));
    // Started while the pick is still unawaited, so the two overlap. The pick's failure is
    // collected first, then the sign-out runs to its end, and only then is the disk looked at.
    auto signOut = fixture.account().signOut();
    const std::exception_ptr failure = failureOf(std::move(pick));
    EXPECT_TRUE(is<CancelledError>(failure)) << describeError(failure).toStdString();
    await(std::move(signOut));
    EXPECT_TRUE(await(ProfileManager::list()).isEmpty());
    EXPECT_FALSE(QFile::exists(contentPath));

    // Taken from the error itself, so the expected journal lines follow its wording.
    const QString reason = CancelledError().description();
    for (const QString& line : { QStringLiteral("native_profile_import_fail id=nl-1 reason=") + reason,
             QStringLiteral("profile_import_failed id=nl-1 source=manual reason=") + reason,
             QStringLiteral("profile_prepare_import_fail id=nl-1 source=manual"), QStringLiteral("profile_lifecycle_error reason=import_failed"),
             QStringLiteral("profile_ready_false reason=import_failed") }) {
        EXPECT_GE(indexOf(QStringLiteral("[profile] ") + line), 0) << line.toStdString();
    }
    // The reset forgot the account's regions and profile but kept the selection.
    EXPECT_TRUE(manager.regions().isEmpty());
    EXPECT_TRUE(manager.regionList().profiles().isEmpty());
    EXPECT_FALSE(manager.profileReady());
    EXPECT_FALSE(manager.preparedProfileId());
    EXPECT_EQ(manager.latencyRefreshState().text(), QStringLiteral("idle:invalidated"));
    // Still the region from before the pick: the failed import of nl-1 did not move the selection
    // either.
    EXPECT_EQ(manager.selectedRegion(), selected);
}

TEST(Selection, ASignInResetsTheManagerAndLoadsTheAccountsRegions)
{
    RegionFixture fixture;
    // The public catalog and the account's list share no id, so the prepared id tells which of
    // them a profile came from: fr-1 is public, de-1 and nl-1 belong to the account.
    fixture.server.on("GET", kServersPath,
        FixtureResponse::json(200, serverList({ { QStringLiteral("fr-1"), QStringLiteral("France"), QStringLiteral("fr"),
                                        vlessLink(QStringLiteral("fr1.example.net")) } })));
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(200, serverList(kSelectionServers)));
    fixture.server.on("GET", kAccountPath, FixtureResponse::json(200, R"({"email":"ann@example.com","devices":[]})"));
    fixture.server.on("POST", QStringLiteral("/api/v2/auth/verify-code"), FixtureResponse::json(200, R"({"session_token":"tok-ann"})"));
    KelvraRegionManager& manager = settledManager(fixture);
    ASSERT_EQ(manager.preparedProfileId(), QStringLiteral("fr-1"));

    await(fixture.account().verifyCode(QStringLiteral("ann@example.com"), QStringLiteral("424242")));
    // Looked at right after the sign-in returns, before the reload has brought new regions, so the
    // reset state itself is visible.
    EXPECT_TRUE(manager.regions().isEmpty());
    EXPECT_FALSE(manager.profileReady());
    EXPECT_EQ(manager.latencyRefreshState().text(), QStringLiteral("idle:invalidated"));

    // The account store's reload after the sign-in runs through the manager.
    ASSERT_TRUE(waitUntil([&] { return manager.profileReady() && isSettled(manager); }, std::chrono::seconds(15)));
    EXPECT_EQ(manager.regions().size(), 2);
    // The sign-in must lead to one load of the account's list, not to several.
    EXPECT_EQ(fixture.server.count(kVpnProfilesPath), 1);
    // The owner id is the SHA-256 of the session token, so a profile prepared for one session can
    // be told from that of another.
    EXPECT_EQ(KelvraTunnelStateStore::shared().prepared().value_or(KelvraPreparedProfile()).ownerID, Sha256::hex("tok-ann"));
    // The fr-1 prepared earlier is not in the account's list, and without any pick the preparation
    // moves to de-1.
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("de-1"));
}

TEST(Selection, ASignOutLoadsThePublicCatalogAndPreparesAProfileAsAFreshStartDoes)
{
    RegionFixture fixture;
    storeSession(fixture.server, QStringLiteral("token-1"));
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(200, serverList(kSelectionServers)));
    fixture.server.on("GET", kServersPath,
        FixtureResponse::json(200, serverList({ { QStringLiteral("fr-1"), QStringLiteral("France"), QStringLiteral("fr"),
                                        vlessLink(QStringLiteral("fr1.example.net")) } })));
    KelvraRegionManager& manager = settledManager(fixture);
    ASSERT_TRUE(manager.profileReady());
    // A signed-in start does not ask for the public catalog, so the single request counted below
    // is due to the sign-out.
    ASSERT_EQ(fixture.server.count(kServersPath), 0);

    await(fixture.account().signOut());
    // Without this the home waited for a profile nobody prepared, on "Preparing…" for good.
    ASSERT_TRUE(waitUntil([&] { return manager.profileReady() && isSettled(manager); }, std::chrono::seconds(15)));
    EXPECT_EQ(fixture.server.count(kServersPath), 1);
    ASSERT_EQ(manager.regions().size(), 1);
    EXPECT_EQ(manager.regions().first().server.id, QStringLiteral("fr-1"));
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("fr-1"));
    // The owner id is read after the sign-out, so the record must belong to the signed-out state
    // and not to the earlier token.
    EXPECT_EQ(KelvraTunnelStateStore::shared().prepared().value_or(KelvraPreparedProfile()).ownerID, fixture.account().accountOwnerID());
}

// The region load against the fixture service: the account's profiles, the public catalog
// and the cache file in their order, with the journal lines of each road; the restore of a
// saved selection; the language of the region names; the visible-status refresh.

#include "tests/regions/RegionTestSupport.h"
#include "tests/support/HeldWorkers.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/catalog/KelvraCatalogCacheCodec.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/localization/KelvraLocaleStorage.h"
#include "ApplicationLibrary/regions/KelvraCatalogCache.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/UserDefaults.h"

#include <QDateTime>
#include <QFile>

#include <QTest>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using namespace std::chrono_literals;

namespace {

// Shares no id with kPublicServers, so the ids of the shown regions tell which source they came
// from.
const QList<ServerEntry> kAccountServers {
    { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), vlessLink(QStringLiteral("de1.example.net")) },
    { QStringLiteral("nl-1"), QStringLiteral("Netherlands"), QStringLiteral("nl"), vlessLink(QStringLiteral("nl1.example.net")) },
};
// France appears twice to get numbered names. pl-1 stands last, where the tests reach it with
// mid(2) and last().
const QList<ServerEntry> kPublicServers {
    { QStringLiteral("fr-1"), QStringLiteral("France"), QStringLiteral("fr"), vlessLink(QStringLiteral("fr1.example.net")) },
    { QStringLiteral("fr-2"), QStringLiteral("France"), QStringLiteral("fr"), vlessLink(QStringLiteral("fr2.example.net")) },
    { QStringLiteral("pl-1"), QStringLiteral("Poland"), QStringLiteral("pl"), vlessLink(QStringLiteral("pl1.example.net")) },
};
const QByteArray kServiceDown = R"({"message":"Service is down"})";

// The entries of the journal that start with one of `prefixes`, in journal order.
QStringList entriesStartingWith(const QStringList& prefixes)
{
    QStringList result;
    for (const QString& entry : journalEntries()) {
        for (const QString& prefix : prefixes) {
            if (entry.startsWith(prefix)) {
                // The break leaves the prefix loop at the first match, so an entry that fits two
                // prefixes is still listed once.
                result.append(entry);
                break;
            }
        }
    }
    return result;
}

// Prefixes of the entries that describe a load. The tests compare the filtered list as a whole, so
// one more entry with such a prefix, or another order, fails them. "[profile] regions_" takes in
// both regions_loaded and regions_restored.
const QStringList kLoadLines { QStringLiteral("[profile] profile_lifecycle_start"), QStringLiteral("[app] regions_load"),
    QStringLiteral("[profile] regions_"), QStringLiteral("[app] latency_check_"), QStringLiteral("[profile] profile_retained"),
    QStringLiteral("[profile] profile_lifecycle_error"), QStringLiteral("[profile] profile_ready_false reason=regions") };

// Strips the batch and generation, which are random.
QStringList withoutBatches(QStringList entries)
{
    for (QString& entry : entries) {
        // Cuts from " batch=" to the end of the entry, so whatever follows the batch goes too:
        // "latency_check_start count=2 batch=..." ends after "count=2". Entries without a batch
        // stay whole, and the caller's list is untouched because the parameter is a copy.
        const qsizetype batch = entry.indexOf(QStringLiteral(" batch="));
        if (batch >= 0) {
            entry.truncate(batch);
        }
    }
    return entries;
}

// What an earlier run left: the engine profile, its id and the record for this owner.
void installProfileOfEarlierRun(RegionFixture& fixture)
{
    // The same link as de-1 in kAccountServers, so the installed profile matches a server that the
    // account can list again.
    const QString link = vlessLink(QStringLiteral("de1.example.net"));
    // Awaited, so the import is finished before the selection and the record below refer to it.
    await(KelvraProfileImporter::importProfile(KelvraVlessToRoziRudConverter::configurationJSON(link), QStringLiteral("Kelvra")));
    KelvraRegionStorage::savePreparedProfile(QStringLiteral("de-1"), QStringLiteral("Kelvra"));
    KelvraPreparedProfile record;
    record.regionID = QStringLiteral("de-1");
    // The record is bound to the owner of this fixture's account. The tests that expect the
    // profile to be kept depend on this match.
    record.ownerID = fixture.account().accountOwnerID();
    KelvraTunnelStateStore::shared().setPrepared(record);
}

} // namespace

// The manager goes (the program quits) while it loads: the load, its latency pass and the
// results the probe still sends end without touching it.
TEST(RegionLoad, AManagerThatGoesWhileLoadingIsNotTouchedAgain)
{
    // Each round builds its own fixture, so the two moments of destruction share no server, probe
    // or manager.
    for (const bool whileFetching : { true, false }) {
        SCOPED_TRACE(whileFetching ? "while the account's list is fetched" : "while measuring");
        RegionFixture fixture;
        storeSession(fixture.server, QStringLiteral("token-1"));
        // The 200 ms keep the answer outstanding after the request has been counted, which leaves
        // time to destroy the manager in between. With 0 ms the load goes straight on to the
        // measuring.
        fixture.server.on("GET", kVpnProfilesPath, FixtureResponse { 200, {}, serverList(kAccountServers), whileFetching ? 200ms : 0ms });
        // Held from before the manager exists, so that in the measuring round the probe call is
        // still open when the manager is destroyed.
        fixture.probe.hold();
        // Making the manager is enough to start the load; nothing else in the test asks for it.
        fixture.manager();
        if (whileFetching) {
            ASSERT_TRUE(waitUntil([&] { return fixture.server.count(kVpnProfilesPath) == 1; }));
        } else {
            ASSERT_TRUE(waitUntil([&] { return !fixture.probe.calls().isEmpty(); }));
        }
        fixture.destroyManager();
        // Stays in scope until the end of the round, so it is still there when the late list or
        // the late results arrive.
        const auto scribble = scribbleOver<KelvraRegionManager>();
        // Released only after the manager is gone, so the answers of the measuring round come too
        // late for it.
        fixture.probe.release();
        if (whileFetching) {
            // The list arrives for a manager that is gone: nothing is measured for it.
            ASSERT_TRUE(waitUntil([&] { return !KelvraCatalogCache::load().value_or(QList<KelvraServerProfile>()).isEmpty(); }));
            // The cache is filled by now, so the fetch did run to its end without the manager. The
            // probe must still have had no call.
            EXPECT_TRUE(fixture.probe.calls().isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] { return fixture.probe.answered() == 1; }));
            // The results were handed to the main thread before the probe answered.
            QCoreApplication::sendPostedEvents();
        }
    }
}

TEST(RegionLoad, SignedInTheAccountProfilesAreShownCachedAndPrepared)
{
    RegionFixture fixture;
    storeSession(fixture.server, QStringLiteral("token-1"));
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(200, serverList(kAccountServers)));
    // The public catalog would answer as well, so the zero count below means that it was not
    // needed, not that it failed.
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPublicServers)));

    // The journal and state checks below need the load and its latency pass to be over, which is
    // why the test starts from settledManager().
    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_EQ(regionIds(manager.regions()), (QStringList { QStringLiteral("de-1"), QStringLiteral("nl-1") }));
    EXPECT_FALSE(manager.usingCachedProfiles());
    EXPECT_FALSE(manager.loadError());
    EXPECT_EQ(fixture.server.count(kServersPath), 0);
    // value(0) gives a default request when none was recorded, so the header check fails instead
    // of reading past the end.
    const FixtureRequest request = fixture.server.requests(kVpnProfilesPath).value(0);
    EXPECT_EQ(request.header("Authorization"), "Bearer token-1");

    // The order matters: regions_load_success comes after latency_check_success, so a load only
    // counts as done once its regions have been measured.
    EXPECT_EQ(withoutBatches(entriesStartingWith(kLoadLines)),
        (QStringList { QStringLiteral("[profile] profile_lifecycle_start"), QStringLiteral("[app] regions_load_start"),
            QStringLiteral("[profile] regions_loaded count=2"), QStringLiteral("[app] latency_check_start count=2"),
            QStringLiteral("[app] latency_check_success"), QStringLiteral("[app] regions_load_success count=2") }));

    // The account's list is kept for its owner.
    const std::optional<QList<KelvraServerProfile>> cached = KelvraCatalogCacheCodec::decode(
        readFile(sharedFile(QStringLiteral("kelvra_catalog.json"))), fixture.account().accountOwnerID(),
        QDateTime::currentMSecsSinceEpoch());
    // The decoding was given this owner and the present time, so a value here means that the file
    // was accepted for both. It must be asserted before the size is read.
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->size(), 2);

    // Equal latencies: the first region is chosen and saved after the pass, then prepared.
    EXPECT_TRUE(manager.profileReady());
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("de-1"));
    // The position is kept, and checked against -1, because the next comparison would also accept
    // an entry that was never written.
    const qsizetype chosen = indexOf(QStringLiteral("[region] region_auto_selected id=de-1"));
    EXPECT_GE(chosen, 0);
    EXPECT_GT(indexOf(QStringLiteral("[profile] region_selected saved id=de-1")), chosen);
}

// Covers the second road: the account list fails, the public catalog takes its place, and the
// reason of the failure stays readable.
TEST(RegionLoad, FailingAccountProfilesFallBackToThePublicCatalog)
{
    RegionFixture fixture;
    storeSession(fixture.server, QStringLiteral("token-1"));
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(500, kServiceDown));
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPublicServers)));

    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_EQ(regionIds(manager.regions()), (QStringList { QStringLiteral("fr-1"), QStringLiteral("fr-2"), QStringLiteral("pl-1") }));
    // The flag does not mean that the cache file was read. It is also set when the regions come
    // from the public catalog as a fallback.
    EXPECT_TRUE(manager.usingCachedProfiles());
    ASSERT_TRUE(manager.profilePrepareError());
    // Copied because the journal's fallback entry must end in exactly this text.
    const QString reason = *manager.profilePrepareError();
    EXPECT_FALSE(reason.isEmpty());
    // Two countries share a code: their names are numbered.
    EXPECT_EQ(manager.regions()[0].countryName.right(2), QStringLiteral(" 1"));
    // The load ends with regions_load_fallback in place of regions_load_success, and again only
    // after the latency pass.
    EXPECT_EQ(withoutBatches(entriesStartingWith(kLoadLines)),
        (QStringList { QStringLiteral("[profile] profile_lifecycle_start"), QStringLiteral("[app] regions_load_start"),
            QStringLiteral("[profile] regions_loaded count=3"), QStringLiteral("[app] latency_check_start count=3"),
            QStringLiteral("[app] latency_check_success"),
            QStringLiteral("[app] regions_load_fallback source=public_catalog count=3 reason=") + reason }));
    // The public catalog is never cached, and its pass prepares nothing.
    EXPECT_FALSE(QFile::exists(sharedFile(QStringLiteral("kelvra_catalog.json"))));
    // The regions were measured without trouble, yet no profile is ready: a fallback to the public
    // catalog is for showing regions, not for preparing one.
    EXPECT_FALSE(manager.profileReady());
    EXPECT_EQ(indexOf(QStringLiteral("[profile] profile_prepare_start source=startup")), -1);
}

TEST(RegionLoad, AProfileInstalledForThisOwnerIsKeptWhenTheAccountListFails)
{
    RegionFixture fixture;
    storeSession(fixture.server, QStringLiteral("token-1"));
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(500, kServiceDown));
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPublicServers)));
    // Must run before the manager is made, because the start-up looks for an installed profile
    // before it logs the load. Its id de-1 is not in the public catalog, so it can only come from
    // the stored record.
    installProfileOfEarlierRun(fixture);

    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_TRUE(manager.profileReady());
    // The same failing account list sets this error when no profile is installed. With one
    // retained there is nothing to report.
    EXPECT_FALSE(manager.profilePrepareError());
    EXPECT_EQ(manager.preparedProfileId(), QStringLiteral("de-1"));
    const qsizetype ready = indexOf(QStringLiteral("[profile] profile_ready_true source=installed_profile"));
    // Rules out -1 first, since a missing entry would otherwise pass as earlier than
    // regions_load_start in the next check.
    EXPECT_GE(ready, 0);
    EXPECT_LT(ready, indexOf(QStringLiteral("[app] regions_load_start")));
    EXPECT_GE(indexOf(QStringLiteral("[profile] profile_retained source=installed_profile reason=subscription_profiles_unavailable")), 0);
}

TEST(RegionLoad, TheAccountListIsAskedForWhileTheInstalledProfileIsCheckedAndTheStartUpLoadsAllAlong)
{
    RegionFixture fixture;
    storeSession(fixture.server, QStringLiteral("token-1"));
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(200, serverList(kAccountServers)));
    installProfileOfEarlierRun(fixture);

    // The check of the installed profile waits for a worker; the request does not wait for it.
    auto workers = std::make_unique<HeldWorkers>();
    // Taken with manager() and not settledManager(), as the start-up cannot settle while the
    // workers are held.
    KelvraRegionManager& manager = fixture.manager();
    // Polls with the event loop running until the request has arrived. The workers are still held
    // at this point, so the request cannot have waited for the check.
    QTRY_COMPARE(fixture.server.count(kVpnProfilesPath), 1);
    EXPECT_FALSE(manager.profileReady());
    // A home must not take the regions for settled between the check and the load.
    EXPECT_TRUE(manager.isLoading());
    // Lets the workers go, so the check of the installed profile can finish. Without this the wait
    // for a settled manager would run into its timeout.
    workers.reset();

    QTRY_VERIFY(isSettled(manager));
    // Still one request: the load uses the answer that was asked for early and does not ask a
    // second time.
    EXPECT_EQ(fixture.server.count(kVpnProfilesPath), 1);
    EXPECT_EQ(manager.regions().size(), kAccountServers.size());
    // Sending the request early does not change the order in the journal: the installed profile is
    // reported before the load.
    EXPECT_LT(indexOf(QStringLiteral("[profile] profile_ready_true source=installed_profile")), indexOf(QStringLiteral("[app] regions_load_start")));
}

TEST(RegionLoad, AnEmptyAccountListIsAnErrorThatFallsBack)
{
    RegionFixture fixture;
    storeSession(fixture.server, QStringLiteral("token-1"));
    // A 200 with valid JSON and no entries, so the fallback is caused by the empty list alone.
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(200, R"({"profiles":[]})"));
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPublicServers)));

    KelvraRegionManager& manager = settledManager(fixture);
    // Compares an optional with a string, so a missing error fails here too. The same text must
    // then appear as the reason in the journal.
    EXPECT_EQ(manager.profilePrepareError(), QStringLiteral("Subscription profiles are empty"));
    EXPECT_GE(indexOf(QStringLiteral("[app] regions_load_fallback source=public_catalog count=3 reason=Subscription profiles are empty")), 0);
}

TEST(RegionLoad, WithNothingInMemoryTheCacheFileIsUsedAndTheCatalogNotAsked)
{
    RegionFixture fixture;
    storeSession(fixture.server, QStringLiteral("token-1"));
    fixture.server.on("GET", kVpnProfilesPath, FixtureResponse::json(500, kServiceDown));
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPublicServers)));
    // The account store writes its owner id when it is made; the cache is bound to it.
    fixture.account();
    KelvraServerProfile cachedServer;
    cachedServer.id = QStringLiteral("se-1");
    cachedServer.countryName = QStringLiteral("Sweden");
    cachedServer.countryCode = QStringLiteral("se");
    cachedServer.vlessUri = vlessLink(QStringLiteral("se1.example.net"));
    // Saved before the manager is made, so the file is there when the account request fails. se-1
    // is in neither served list, so a region with this id can only come from the file.
    KelvraCatalogCache::save({ cachedServer });

    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_EQ(regionIds(manager.regions()), QStringList { QStringLiteral("se-1") });
    EXPECT_TRUE(manager.usingCachedProfiles());
    // The public catalog is set up to answer, but the cache file comes before it in the order of
    // the fallbacks.
    EXPECT_EQ(fixture.server.count(kServersPath), 0);
    // The account request did fail, but there are regions to use, so the failure is only
    // journalled.
    EXPECT_FALSE(manager.loadError());
    const QStringList lines = withoutBatches(entriesStartingWith(kLoadLines));
    // Asserted because lines[6] is read below. The first six entries are compared exactly; the
    // last ends in a reason and is checked by its beginning.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.mid(0, 6),
        (QStringList { QStringLiteral("[profile] profile_lifecycle_start"), QStringLiteral("[app] regions_load_start"),
            QStringLiteral("[profile] regions_restored source=catalog_cache count=1"), QStringLiteral("[profile] regions_loaded count=1"),
            QStringLiteral("[app] latency_check_start count=1"), QStringLiteral("[app] latency_check_success") }));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("[app] regions_load_fail using_cache reason=")));
    // A connectable cached region is prepared.
    EXPECT_TRUE(manager.profileReady());
    // With nothing selected, value_or gives a blank region whose id does not match, so the check
    // fails cleanly.
    EXPECT_EQ(manager.selectedRegion().value_or(KelvraRegionItem()).server.id, QStringLiteral("se-1"));
}

// No session and no cache file here, so the public catalog is the only source, and it answers 500.
TEST(RegionLoad, WhenEverythingFailsNothingIsShownAndTheReasonIsKept)
{
    RegionFixture fixture;
    fixture.server.on("GET", kServersPath, FixtureResponse::json(500, kServiceDown));

    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_TRUE(manager.regions().isEmpty());
    ASSERT_TRUE(manager.loadError());
    const QString reason = *manager.loadError();
    // Compared without withoutBatches(): there are no regions to measure, so no latency entry with
    // a batch is written. The error and the lost readiness follow the failed load in this order.
    EXPECT_EQ(entriesStartingWith(kLoadLines),
        (QStringList { QStringLiteral("[profile] profile_lifecycle_start"), QStringLiteral("[app] regions_load_start"),
            QStringLiteral("[app] regions_load_fail reason=") + reason, QStringLiteral("[profile] profile_lifecycle_error reason=regions_load_fail"),
            QStringLiteral("[profile] profile_ready_false reason=regions_load_fail") }));
    // Signed out, the primary source is the public catalog; the fallback asks it once more.
    EXPECT_EQ(fixture.server.count(kServersPath), 2);
}

TEST(RegionLoad, ALaterFailureKeepsTheProfilesInMemory)
{
    RegionFixture fixture;
    // The answers are given in turn: the start-up takes the 200 and the refresh gets the 500.
    fixture.server.on("GET", kServersPath,
        QList<FixtureResponse> { FixtureResponse::json(200, serverList(kPublicServers)), FixtureResponse::json(500, kServiceDown) });
    KelvraRegionManager& manager = settledManager(fixture);
    ASSERT_EQ(manager.regions().size(), 3);
    // These regions also come from the public catalog, but signed out that is the primary source,
    // so the flag stays off. It is set only after the failed refresh below.
    EXPECT_FALSE(manager.usingCachedProfiles());

    await(manager.refresh());
    EXPECT_EQ(manager.regions().size(), 3);
    EXPECT_TRUE(manager.usingCachedProfiles());
    EXPECT_FALSE(manager.isLoading());
    // The regions can be connected, so the failure is no load error.
    EXPECT_FALSE(manager.loadError());
    // Exactly one entry, so a failed refresh is reported once, however many sources it tried.
    const QStringList failures = journalEntries(QStringLiteral("app")).filter(QStringLiteral("regions_load_fail using_cache reason="));
    EXPECT_EQ(failures.size(), 1);
}

TEST(RegionLoad, TheSavedSelectionIsRestoredFromTheNewList)
{
    RegionFixture fixture;
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPublicServers)));
    KelvraRegionItem saved;
    saved.server.id = QStringLiteral("pl-1");
    saved.countryName = QStringLiteral("Polska");
    // Stored before the manager is made, which reads it at the start. The name "Polska" is in no
    // served list, and there is no link, so the id is what ties it to pl-1.
    KelvraRegionStorage::saveSelection(saved);

    KelvraRegionManager& manager = fixture.manager();
    // Until the list arrives, a placeholder stands for the saved region.
    ASSERT_TRUE(manager.selectedRegion());
    // A placeholder has no link, so code that connects must not take a selected region as proof
    // that there is a server to connect to.
    EXPECT_TRUE(manager.selectedRegion()->server.vlessUri.isEmpty());

    // Waits for the manager that already exists, so the reference taken above stays valid and
    // shows the same selection once the list has arrived.
    settledManager(fixture);
    ASSERT_TRUE(manager.selectedRegion());
    EXPECT_EQ(manager.selectedRegion()->server.id, QStringLiteral("pl-1"));
    // The link comes from the fetched list, which shows that the placeholder was replaced by the
    // real region and not just kept.
    EXPECT_EQ(manager.selectedRegion()->server.vlessUri, vlessLink(QStringLiteral("pl1.example.net")));
    // Restoring a saved region is not an automatic choice, so that entry must be absent even
    // though the selection is saved again.
    EXPECT_TRUE(journalEntries(QStringLiteral("region")).filter(QStringLiteral("region_auto_selected")).isEmpty());
    EXPECT_GE(indexOf(QStringLiteral("[profile] region_selected saved id=pl-1")), 0);
}

TEST(RegionLoad, RegionNamesStartInTheInterfaceLanguage)
{
    RegionFixture fixture;
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPublicServers)));
    // Set before the manager is made, because the language is taken over when it starts.
    UserDefaults::standard().set(KelvraLocaleStorage::languageKey, QStringLiteral("en"));

    KelvraRegionManager& manager = settledManager(fixture);
    EXPECT_EQ(manager.currentLanguage(), KelvraLanguage(KelvraLanguage::en));
    ASSERT_FALSE(manager.regions().isEmpty());
    EXPECT_EQ(manager.regions().last().countryName, QStringLiteral("Poland"));

    // A copy, because the change of language rebuilds the regions and a reference into the old
    // list could not be relied on afterwards.
    const KelvraRegionItem before = manager.regions().last();
    manager.setLanguage(KelvraLanguage::ru);
    EXPECT_EQ(manager.regions().last().countryName, QStringLiteral("Польша"));
    // A rebuild keeps what was measured.
    EXPECT_EQ(manager.regions().last().latencyMs, before.latencyMs);
    EXPECT_EQ(manager.regions().last().quality, before.quality);
}

TEST(RegionLoad, TheVisibleRefreshUpdatesWithoutLoadingOrPreparing)
{
    RegionFixture fixture;
    // Three answers in turn: three servers for the start-up, pl-1 alone for the first visible
    // refresh, and a 500 for the second.
    fixture.server.on("GET", kServersPath,
        QList<FixtureResponse> { FixtureResponse::json(200, serverList(kPublicServers)),
            FixtureResponse::json(200, serverList(kPublicServers.mid(2))), FixtureResponse::json(500, kServiceDown) });
    KelvraRegionManager& manager = settledManager(fixture);
    // Beginning an operation moves the generation on and makes a running one stale. An unchanged
    // value at the end shows that the visible refresh displaces nothing.
    const qint64 generation = manager.operations().generation();
    bool sawLoading = false;
    // Records any moment of loading during the refreshes. A look at isLoading() after the await
    // would miss one that had already ended.
    QObject::connect(&manager, &KelvraRegionManager::isLoadingChanged, [&] { sawLoading = sawLoading || manager.isLoading(); });

    await(manager.refreshVisibleStatus());
    EXPECT_EQ(regionIds(manager.regions()), QStringList { QStringLiteral("pl-1") });
    EXPECT_GE(indexOf(QStringLiteral("[app] visible_server_status_refresh_success count=1")), 0);
    // One probe call from the start-up pass and one from this refresh.
    EXPECT_EQ(fixture.probe.calls().size(), 2);

    await(manager.refreshVisibleStatus());
    EXPECT_EQ(regionIds(manager.regions()), QStringList { QStringLiteral("pl-1") });
    EXPECT_EQ(journalEntries(QStringLiteral("app")).filter(QStringLiteral("visible_server_status_refresh_fail using_cache reason=")).size(), 1);
    // The failed refresh still adds a probe call: the region kept from before is measured again
    // although no new list came.
    EXPECT_EQ(fixture.probe.calls().size(), 3);

    EXPECT_FALSE(sawLoading);
    EXPECT_EQ(manager.operations().generation(), generation);
    // The single entry belongs to the start-up; two refreshes added none.
    EXPECT_EQ(journalEntries(QStringLiteral("profile")).filter(QStringLiteral("profile_prepare_start")).size(), 1);
}

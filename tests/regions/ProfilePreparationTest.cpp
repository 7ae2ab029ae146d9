// The profile preparation on its own: its steps and their journal lines, the one builder of
// the configuration it stores, and where it stops.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/regions/KelvraProfilePreparation.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Sha256.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/ProfileManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;
using Source = KelvraProfilePreparation::Source;
using SelectionKind = KelvraProfilePreparation::SelectionKind;

namespace {

// Each call builds an equal region. The first test relies on this when it compares the signal's
// region, and the configuration made from its link, with a fresh call.
KelvraRegionItem netherlands()
{
    KelvraRegionItem region;
    region.server.id = QStringLiteral("nl-1");
    region.server.vlessUri = vlessLink(QStringLiteral("nl1.example.net"), QStringLiteral("Kelvra NL"));
    region.countryCode = QStringLiteral("nl");
    region.countryName = QStringLiteral("Netherlands");
    return region;
}

QStringList profileLines()
{
    QStringList lines;
    for (const QString& entry : journalEntries(QStringLiteral("profile"))) {
        // Takes the second word of an entry, the step name: "[profile] region_selected best
        // id=nl-1" gives "region_selected".
        lines.append(entry.section(QLatin1Char(' '), 1, 1));
    }
    return lines;
}

} // namespace

TEST(ProfilePreparation, PreparesInStepsWhatTheOneBuilderBuilds)
{
    RegionFixture fixture;
    KelvraProfilePreparation preparation(fixture.environment());
    // Both spies are attached before the preparation starts, so no signal can be missed.
    QSignalSpy prepared(&preparation, &KelvraProfilePreparation::prepared);
    QSignalSpy failed(&preparation, &KelvraProfilePreparation::importFailed);

    // The callback tells the preparation whether its region operation is still the current one.
    // Answering true throughout lets it run to the end.
    await(preparation.prepare(netherlands(), Source::startup, SelectionKind::best, [] { return true; }, {}));

    const QList<Profile> profiles = await(ProfileManager::list());
    ASSERT_EQ(profiles.size(), 1);
    const QString stored = profiles[0].read();
    // The expected text is built here from the same link, routing policy and app filter. If the
    // preparation put together its configuration in some other way, the whole-text comparison
    // below would show it.
    const KelvraProfileImporter::Configuration built = KelvraProfileImporter::blocking::buildConfiguration(
        KelvraVlessToRoziRudConverter::configuration(KelvraVlessToRoziRudConverter::parse(netherlands().server.vlessUri)),
        fixture.routing().policy(), KelvraProfileImporter::AppFilterInput { fixture.appFilter().policy(), true });
    EXPECT_EQ(stored, built.text);
    // The hash is taken over the UTF-8 bytes of the text exactly as stored. That ties the prepared
    // record to the profile: a changed byte in the stored text would no longer match
    // configurationSHA256.
    EXPECT_EQ(built.sha256, Sha256::hex(stored.toUtf8()));
    const std::optional<KelvraPreparedProfile> record = KelvraTunnelStateStore::shared().prepared();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->regionID, QStringLiteral("nl-1"));
    EXPECT_EQ(record->configurationSHA256, built.sha256);
    EXPECT_EQ(record->ownerID, fixture.account().accountOwnerID());

    ASSERT_EQ(prepared.count(), 1);
    // The first index picks the emission, the second its argument: the region, the source, then a
    // flag that is true for this preparation, which changed the profile.
    EXPECT_EQ(prepared.at(0).at(0).value<KelvraRegionItem>(), netherlands());
    EXPECT_EQ(prepared.at(0).at(1).value<Source>(), Source::startup);
    EXPECT_TRUE(prepared.at(0).at(2).toBool());
    EXPECT_EQ(failed.count(), 0);
    // The whole sequence is compared, so an added, missing or moved journal line fails the test.
    // The profile counts as ready only after the native import has succeeded and the profile has
    // been selected.
    EXPECT_EQ(profileLines(),
        (QStringList { "profile_import_started", "profile_prepare_import_start", "region_selected", "vless_valid", "profile_json_built",
            "native_profile_import_start", "native_profile_import_success", "subscription_profile_changed", "native_profile_selected",
            "profile_import_completed", "profile_prepare_import_success", "profile_ready_true", "config_prepared" }));
    EXPECT_GE(indexOf(QStringLiteral("[profile] region_selected best id=nl-1")), 0);
    // A start-up preparation that changed the profile counts a revision of the account's profile.
    EXPECT_TRUE(preparation.profileReady());
    EXPECT_EQ(preparation.preparedProfileId(), QStringLiteral("nl-1"));
    EXPECT_EQ(preparation.subscriptionProfileRevision(), 1);
}

TEST(ProfilePreparation, ALinkThatDoesNotParseStopsAtTheFirstStep)
{
    RegionFixture fixture;
    KelvraProfilePreparation preparation(fixture.environment());
    QSignalSpy prepared(&preparation, &KelvraProfilePreparation::prepared);
    KelvraRegionItem broken = netherlands();
    // The scheme, host and port are present, so the part before the @ is what the parser rejects,
    // with the UUID message expected below.
    broken.server.vlessUri = QStringLiteral("vless://not-a-uuid@host:443");

    // The failure reaches the caller through the awaited task. The prepared signal stays silent,
    // and neither a profile nor a prepared record is left behind.
    EXPECT_TRUE(failureOf(preparation.prepare(broken, Source::manual, SelectionKind::manual, [] { return true; }, {})));

    EXPECT_TRUE(await(ProfileManager::list()).isEmpty());
    EXPECT_FALSE(KelvraTunnelStateStore::shared().prepared());
    EXPECT_EQ(prepared.count(), 0);
    EXPECT_EQ(fixture.diagnostics.lastProfileImportError, QStringLiteral("Invalid VLESS UUID"));
    // The first three lines are skipped; in a successful run they are the two start lines and
    // region_selected. After them only the rejected link and the closing error may follow, with no
    // import line.
    EXPECT_EQ(profileLines().mid(3), (QStringList { "vless_invalid", "profile_lifecycle_error" }));
    EXPECT_GE(indexOf(QStringLiteral("[profile] vless_invalid id=nl-1 reason=Invalid VLESS UUID")), 0);
}

TEST(ProfilePreparation, ANewerRegionOperationStopsItBeforeAndAfterTheImport)
{
    RegionFixture fixture;
    KelvraProfilePreparation preparation(fixture.environment());
    QSignalSpy prepared(&preparation, &KelvraProfilePreparation::prepared);

    // The operation is already out of date at the first question, so the preparation ends before
    // the import and no profile is stored.
    EXPECT_TRUE(is<CancelledError>(failureOf(preparation.prepare(netherlands(), Source::manual, SelectionKind::manual, [] { return false; }, {}))));
    EXPECT_GE(indexOf(QStringLiteral("[profile] profile_import_skipped source=manual reason=superseded")), 0);
    EXPECT_TRUE(await(ProfileManager::list()).isEmpty());

    // Current until the import has run.
    int asked = 0;
    // The first question gives 1 < 2, true, and the import goes ahead. The second gives 2 < 2,
    // false, so the preparation is cancelled right after the import.
    EXPECT_TRUE(is<CancelledError>(failureOf(preparation.prepare(netherlands(), Source::startup, SelectionKind::saved, [&] { return ++asked < 2; }, {}))));
    EXPECT_GE(indexOf(QStringLiteral("[profile] profile_operation_cancelled source=startup reason=generation_changed_after_import")), 0);
    // A position of -1 means the line is not in the journal. An import that was overtaken must not
    // be reported as a success, nor leave a prepared record.
    EXPECT_EQ(indexOf(QStringLiteral("[profile] native_profile_import_success id=nl-1")), -1);
    EXPECT_FALSE(KelvraTunnelStateStore::shared().prepared());
    EXPECT_EQ(prepared.count(), 0);
}

// The region manager, and its preparation with it, may go while a preparation or a routing
// application waits: each ends as cancelled and stores nothing.
TEST(ProfilePreparation, OneWhoseOwnerGoesWhileItWaitsEndsCancelledAndStoresNothing)
{
    // The two flags choose where the work waits, at the profile lock or earlier, and which of the
    // two operations is running.
    struct Case {
        const char* name;
        bool lockHeld;
        bool routing;
    };
    for (const Case& c : { Case { "preparing, while the configuration is built", false, false },
             Case { "preparing, while the profile lock is held", true, false },
             Case { "applying routing, while the profile lock is held", true, true } }) {
        SCOPED_TRACE(c.name);
        RegionFixture fixture;
        // The test shares ownership of the lock, so it can still ask for its state after the
        // preparation has gone.
        const std::shared_ptr<AsyncMutex> lock = fixture.account().productProfileLock();
        std::optional<AsyncMutex::Guard> held;
        // Taking the lock before the operation starts forces that operation to wait at it. Without
        // the lock the preparation is caught earlier, while it builds the configuration.
        if (c.lockHeld) {
            held = await(lock->lock());
        }
        // Remembered so the check after the cancellation can show that the routing policy was not
        // replaced.
        const QString revision = fixture.routing().policy().revision;
        auto preparation = std::make_unique<KelvraProfilePreparation>(fixture.environment());
        auto running = c.routing ? preparation->applyRoutingPolicy(fixture.routing().policy(), {})
                                 : preparation->prepare(netherlands(), Source::startup, SelectionKind::best, [] { return true; }, {});
        // The owner has to go while the task is still waiting. If the lock were released first,
        // the task could carry on with a live owner and the case would test nothing.
        preparation.reset();
        const auto scribble = scribbleOver<KelvraProfilePreparation>();
        // Only now can a task waiting at the lock go on, and by then its owner no longer exists.
        // In the first case nothing is held and this does nothing.
        held.reset();
        // The task is moved into the wait because QCoro tasks cannot be copied.
        EXPECT_THROW(await(std::move(running)), CancelledError);
        EXPECT_FALSE(KelvraTunnelStateStore::shared().prepared());
        EXPECT_EQ(fixture.routing().policy().revision, revision);
        // A cancelled waiter may still have been given the lock. It has to hand it back, or the
        // next profile operation would wait for ever.
        EXPECT_FALSE(lock->isLocked());
    }
}

// The region manager's smaller parts on their own: the operations' bookkeeping, the
// selection's restoration and start-up fallback with what they save and log, its look-ups
// and in-place changes, and the queue that hands streamed results on.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "ApplicationLibrary/regions/KelvraLatencyResultQueue.h"
#include "ApplicationLibrary/regions/KelvraRegionChoice.h"
#include "ApplicationLibrary/regions/KelvraRegionList.h"
#include "ApplicationLibrary/regions/KelvraRegionOperations.h"
#include "ApplicationLibrary/regions/KelvraRegionSelection.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace kelvra::test;
using Quality = KelvraConnectionQuality;

// Builds a region as a finished probe would leave it. The quality follows from the latency alone:
// a value gives good, std::nullopt gives unavailable. The status is passed separately, so the
// caller must choose one that fits.
KelvraRegionItem measuredRegion(const QString& id, std::optional<qint64> latency, const QString& status)
{
    KelvraRegionItem item;
    item.server.id = id;
    item.countryCode = id;
    item.countryName = id;
    item.server.vlessUri = vlessLink(id + QStringLiteral(".example.net"));
    item.quality = latency ? Quality::good : Quality::unavailable;
    item.latencyMs = latency;
    item.latencyDiagnosticStatus = KelvraLatencyStatus::fromText(status);
    // Availability is derived last, from the fields set above. A test that changes such a field
    // later holds a region whose availability was worked out from the old values.
    return KelvraRegionChoice::withAvailability(item);
}

// An operation is current only while its generation is the newest and its token is not cancelled.
// The test breaks each condition in turn, then both kinds of work with a reset.
TEST(RegionOperations, ANewerOperationACancellationOrAResetMakesAnOperationStale)
{
    KelvraRegionOperations operations;
    const qint64 first = operations.begin();
    CancellationToken token;
    EXPECT_TRUE(operations.isCurrent(first, token));
    const qint64 second = operations.begin();
    EXPECT_FALSE(operations.isCurrent(first, token));
    EXPECT_TRUE(operations.isCurrent(second, token));
    // The second generation is still the newest, so only the cancelled token can make it stale.
    token.cancel();
    EXPECT_FALSE(operations.isCurrent(second, token));

    // A reset supersedes the generation and the running load, whose wait ends at once.
    QUuid runID;
    bool cancelled = false;
    // A QCoro task runs at once up to its first suspension, so runID is already set when run()
    // returns and can be checked without turning the event loop.
    auto load = operations.loads().run([&](QUuid id, CancellationToken cancellation) -> QCoro::Task<void> {
        runID = id;
        try {
            // An hour is far beyond the length of the test, so only the cancellation can end this
            // wait.
            co_await sleepFor(std::chrono::hours(1), cancellation);
        } catch (const CancelledError&) {
            // Catching the error here lets the load end normally, so awaiting it below does not
            // throw.
            cancelled = true;
        }
    });
    ASSERT_TRUE(operations.loads().owns(runID));
    const qint64 beforeReset = operations.generation();
    operations.invalidate();
    EXPECT_FALSE(operations.loads().owns(runID));
    // A fresh token is never cancelled, so this result comes from the generation alone.
    EXPECT_FALSE(operations.isCurrent(beforeReset, {}));
    // The load must be finished before the flag is read, and before the locals it refers to go out
    // of scope.
    await(std::move(load));
    EXPECT_TRUE(cancelled);
}

// Members are built in the order of their declaration: the list needs the fixture's account and
// client, and the selection needs the list. They are destroyed in reverse, so neither outlives
// what it refers to. Keep this order.
class SelectionFixture {
public:
    SelectionFixture() : list(fixture.account(), fixture.client), selection(list) {}
    RegionFixture fixture;
    KelvraRegionList list;
    KelvraRegionSelection selection;
};

TEST(RegionSelection, RestoresTheSavedRegionElseSavesTheAutomaticChoice)
{
    SelectionFixture parts;
    KelvraRegionSelection& selection = parts.selection;
    // The saved region is the slower one, 180 ms against 40 ms. An automatic choice would take
    // nl-1, so getting de-1 proves that the saved id was used.
    const KelvraRegionItem slow = measuredRegion(QStringLiteral("de-1"), 180, KelvraProbeStatus::authenticatedHttps);
    const KelvraRegionItem quick = measuredRegion(QStringLiteral("nl-1"), 40, KelvraProbeStatus::authenticatedHttps);
    selection.setRegions({ slow, quick });

    KelvraRegionStorage::saveSelection(slow);
    QSignalSpy changed(&selection, &KelvraRegionSelection::selectedRegionChanged);
    selection.restore(true);
    EXPECT_EQ(selection.selectedRegion(), slow);
    EXPECT_EQ(indexOf(QStringLiteral("[region] region_auto_selected id=de-1")), -1);

    // The saved region left the list: the fastest one is chosen, saved and logged.
    selection.setRegions({ quick });
    selection.restore(true);
    EXPECT_EQ(selection.selectedRegion(), quick);
    EXPECT_EQ(KelvraRegionStorage::selectedRegionID(), QStringLiteral("nl-1"));
    EXPECT_GE(indexOf(QStringLiteral("[region] region_auto_selected id=nl-1")), 0);
    // One change from nothing to de-1 and one from de-1 to nl-1. Setting the regions without
    // restoring adds no signal.
    EXPECT_EQ(changed.count(), 2);

    // Setting the language already in use reports that nothing changed.
    EXPECT_FALSE(selection.setLanguage(selection.language()));
}

TEST(RegionSelection, TheStartupFallbackLeavesAFailedSavedRegionOnlyWhenEveryConditionHolds)
{
    SelectionFixture parts;
    KelvraRegionSelection& selection = parts.selection;
    const KelvraRegionItem failed = measuredRegion(QStringLiteral("de-1"), std::nullopt, KelvraProbeStatus::authenticatedProbeFailed);
    const KelvraRegionItem working = measuredRegion(QStringLiteral("nl-1"), 60, KelvraProbeStatus::authenticatedHttps);
    selection.setRegions({ failed, working });
    KelvraRegionStorage::saveSelection(failed);
    // A saved region that failed its probe is still restored as long as it is in the list. Leaving
    // it is up to the start-up fallback.
    selection.restore(true);
    ASSERT_EQ(selection.selectedRegion(), failed);

    struct Case {
        const char* name;
        bool passCompleted;
        bool noManualSelection;
        bool tunnelIdle;
    };
    // Each case switches off exactly one of the three conditions. Since none may change the
    // selection, every round starts from the same state.
    for (const Case& test : { Case { "no completed pass", false, true, true }, Case { "a pick of the user", true, false, true },
             Case { "a tunnel in use", true, true, false } }) {
        SCOPED_TRACE(test.name);
        selection.applyStartupFallback(QStringLiteral("de-1"), test.passCompleted, test.noManualSelection, test.tunnelIdle);
        EXPECT_EQ(selection.selectedRegion(), failed);
        EXPECT_EQ(KelvraRegionStorage::selectedRegionID(), QStringLiteral("de-1"));
    }
    // With all three conditions met, the selection moves to the region that works, and the new id
    // is saved as well.
    selection.applyStartupFallback(QStringLiteral("de-1"), true, true, true);
    EXPECT_EQ(selection.selectedRegion(), working);
    EXPECT_EQ(KelvraRegionStorage::selectedRegionID(), QStringLiteral("nl-1"));
    EXPECT_GE(indexOf(QStringLiteral("[region] region_startup_authenticated_fallback id=nl-1")), 0);
}

// A streamed result changes its region where it is and says which one changed; the list
// is not republished, and a look-up by id finds the region after any reordering.
TEST(RegionSelection, AResultChangesItsRegionInPlaceAndLookUpsFollowTheList)
{
    SelectionFixture parts;
    KelvraRegionSelection& selection = parts.selection;
    const KelvraRegionItem de = measuredRegion(QStringLiteral("de-1"), 180, KelvraProbeStatus::authenticatedHttps);
    const KelvraRegionItem nl = measuredRegion(QStringLiteral("nl-1"), 40, KelvraProbeStatus::authenticatedHttps);
    const KelvraRegionItem jp = measuredRegion(QStringLiteral("jp-1"), 90, KelvraProbeStatus::authenticatedHttps);
    selection.setRegions({ de, nl, jp });
    ASSERT_NE(selection.region(QStringLiteral("nl-1")), nullptr);
    EXPECT_EQ(*selection.region(QStringLiteral("nl-1")), nl);
    // An unknown id gives a null pointer, so a caller must check before it dereferences.
    EXPECT_EQ(selection.region(QStringLiteral("fr-1")), nullptr);

    QSignalSpy listChanged(&selection, &KelvraRegionSelection::regionsChanged);
    QSignalSpy regionChanged(&selection, &KelvraRegionSelection::regionChanged);
    // Remembers where the list's storage begins. A detached or rebuilt list would begin elsewhere,
    // and the comparison after the update would fail.
    const QList<KelvraRegionItem>::const_iterator storage = selection.regions().cbegin();
    // The function changes the region where it lies and returns whether it did. Only true leads to
    // a signal.
    selection.updateRegion(QStringLiteral("nl-1"), [](KelvraRegionItem& region) {
        region.latencyMs = 55;
        return true;
    });
    EXPECT_EQ(selection.regions().cbegin(), storage) << "the list was copied";
    EXPECT_EQ(listChanged.count(), 0);
    ASSERT_EQ(regionChanged.count(), 1);
    // The signal carries the position in the list and not the id: nl-1 stands at 1.
    EXPECT_EQ(regionChanged.first().first().value<qsizetype>(), 1);
    EXPECT_EQ(selection.regions()[1].latencyMs, 55);
    EXPECT_EQ(selection.regions()[0], de);
    EXPECT_EQ(selection.regions()[2], jp);
    // No change, no signal.
    selection.updateRegion(QStringLiteral("nl-1"), [](KelvraRegionItem&) { return false; });
    EXPECT_EQ(regionChanged.count(), 1);

    // Reordered and shortened: the look-ups and changes follow the new list.
    selection.setRegions({ jp, de });
    EXPECT_EQ(selection.region(QStringLiteral("nl-1")), nullptr);
    EXPECT_EQ(*selection.region(QStringLiteral("de-1")), de);
    regionChanged.clear();
    selection.updateRegion(QStringLiteral("de-1"), [](KelvraRegionItem& region) {
        region.latencyMs = 20;
        return true;
    });
    ASSERT_EQ(regionChanged.count(), 1);
    // de-1 was at position 0 in the first list and is at 1 now. A look-up that kept the old
    // position would have changed jp-1.
    EXPECT_EQ(regionChanged.first().first().value<qsizetype>(), 1);
    EXPECT_EQ(selection.regions()[1].latencyMs, 20);
    EXPECT_EQ(selection.regions()[0], jp);
}

TEST(RegionSelection, RegionsSharingAnIdAllTakeTheirResult)
{
    SelectionFixture parts;
    KelvraRegionSelection& selection = parts.selection;
    const KelvraRegionItem first = measuredRegion(QStringLiteral("de-1"), 180, KelvraProbeStatus::authenticatedHttps);
    const KelvraRegionItem other = measuredRegion(QStringLiteral("nl-1"), 40, KelvraProbeStatus::authenticatedHttps);
    // Same id, different name, so the name is what tells the two apart in the look-up below.
    KelvraRegionItem second = first;
    second.countryName = QStringLiteral("de-1 again");
    selection.setRegions({ first, other, second });
    EXPECT_EQ(selection.region(QStringLiteral("de-1"))->countryName, first.countryName) << "the first of them";

    QSignalSpy regionChanged(&selection, &KelvraRegionSelection::regionChanged);
    selection.updateRegion(QStringLiteral("de-1"), [](KelvraRegionItem& region) {
        region.latencyMs = 75;
        return true;
    });
    // One signal for each region that changed, at positions 0 and 2. nl-1 between them stays as it
    // was.
    EXPECT_EQ(regionChanged.count(), 2);
    EXPECT_EQ(selection.regions()[0].latencyMs, 75);
    EXPECT_EQ(selection.regions()[1], other);
    EXPECT_EQ(selection.regions()[2].latencyMs, 75);
}

// A burst of results goes on in the order it came, and a wait for the queue returns once the
// last has been handed on; a queue that goes lets its waiter go on too.
TEST(LatencyResultQueue, HandsABurstOnInOrderAndTellsWhenItIsDrained)
{
    KelvraLatencyResultQueue queue;
    QStringList received;
    const KelvraLatencyResultQueue::Consumer consumer = std::make_shared<const std::function<void(const KelvraProfileLatency&)>>(
        [&received](const KelvraProfileLatency& result) { received.append(result.profileId); });
    QStringList sent;
    for (int i = 0; i < 5000; ++i) {
        KelvraProfileLatency result;
        result.profileId = QStringLiteral("r-%1").arg(i);
        sent.append(result.profileId);
        // Results are only queued here. Since the loop never returns to the event loop, all 5000
        // are waiting when it ends.
        queue.push(consumer, result);
    }
    EXPECT_TRUE(received.isEmpty()) << "handed on from the event loop";
    test::await(queue.drained());
    EXPECT_EQ(received, sent);
    EXPECT_TRUE(queue.isEmpty());
    // Waiting on a queue that is already empty must return as well, not wait for a next result.
    test::await(queue.drained());

    auto gone = std::make_unique<KelvraLatencyResultQueue>();
    KelvraProfileLatency result;
    result.profileId = QStringLiteral("late");
    gone->push(consumer, result);
    bool waited = false;
    // The lambda captures nothing and takes references as parameters, because the lambda object
    // itself is gone after this statement. Captures would be lost with it, while parameters are
    // kept in the coroutine's own frame.
    auto wait = [](KelvraLatencyResultQueue& queue, bool& waited) -> QCoro::Task<void> {
        co_await queue.drained();
        waited = true;
    }(*gone, waited);
    // Destroyed with a result still queued and the waiter suspended. The waiter must be resumed,
    // or the await below would never finish.
    gone.reset();
    test::await(std::move(wait));
    EXPECT_TRUE(waited);
}

} // namespace
} // namespace kelvra

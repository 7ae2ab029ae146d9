// The region picker's view model without its widgets: the content it names for each state of
// the manager, and a pick: tiles locked while it runs, `picked` once it took effect, the
// reason kept when the tunnel did not come back, cleared when the user saw it.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/regionpicker/KelvraRegionViewModel.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/DomainError.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using namespace kelvra::test;

// Kept to a few seconds so that a reconnect which waits out its limits still ends within a test
// run.
constexpr KelvraReconnectHelper::Limits kQuickLimits { .deadline = 2s, .pollInterval = 20ms, .restartLimit = 5s };

// Each case gets its own fixture, because a manager loads by itself only once after it is made. An
// empty list and a failed load both leave nothing to show, yet the model has to name them
// differently.
TEST(RegionViewModel, ContentFollowsTheManager)
{
    const struct {
        const char* name;
        FixtureResponse answer;
        KelvraRegionViewModel::Content content;
    } cases[] = {
        { "a list", FixtureResponse::json(200, serverList(kPickerServers)), KelvraRegionViewModel::Content::list },
        { "no servers", FixtureResponse::json(200, serverList({})), KelvraRegionViewModel::Content::empty },
        { "a failed load", FixtureResponse::json(500, R"({"error":"down"})"), KelvraRegionViewModel::Content::loadError },
    };
    for (const auto& given : cases) {
        SCOPED_TRACE(given.name);
        RegionFixture fixture;
        fixture.server.on("GET", kServersPath, given.answer);
        KelvraRegionViewModel model(fixture.manager(), &fixture.tunnel, kQuickLimits);
        // The load starts from the event loop, so the loading state can be seen only after this
        // wait has let the loop run.
        ASSERT_TRUE(waitUntil([&] { return fixture.manager().isLoading(); }, 10s));
        EXPECT_EQ(model.content(), KelvraRegionViewModel::Content::loading);
        ASSERT_TRUE(waitUntil([&] { return isSettled(fixture.manager()) && !fixture.manager().isLoading(); }, 10s));
        EXPECT_EQ(model.content(), given.content);
        EXPECT_FALSE(model.tilesLocked());
    }
}

TEST(RegionViewModel, APickLocksTheTilesAndEndsPickedOrWithTheReason)
{
    RegionFixture fixture;
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kPickerServers)));
    KelvraRegionManager& manager = fixture.manager();
    KelvraRegionViewModel model(manager, &fixture.tunnel, kQuickLimits);
    // isSettled() alone would already hold before the load begins. Waiting for profileReady() too
    // makes sure a region is selected before selectedRegion() is dereferenced.
    ASSERT_TRUE(waitUntil([&] { return isSettled(manager) && manager.profileReady(); }, 10s));
    const QString first = manager.selectedRegion()->server.id;
    // Looks the region up anew on each call and returns a copy, so the pick does not depend on a
    // list the manager may replace meanwhile. An unknown id gives an empty item.
    const auto regionOf = [&](const QString& id) {
        for (const KelvraRegionItem& region : manager.regions()) {
            if (region.server.id == id) {
                return region;
            }
        }
        return KelvraRegionItem();
    };
    QSignalSpy picked(&model, &KelvraRegionViewModel::picked);
    bool lockedWhileSelecting = false;
    // Collected with |= because the signal also comes when the selection ends; selecting() is
    // false by then and must not wipe out what was seen earlier.
    QObject::connect(&model, &KelvraRegionViewModel::selectingChanged, [&] { lockedWhileSelecting |= model.selecting() && model.tilesLocked(); });

    // The selected region again: nothing runs.
    await(model.selectRegion(regionOf(first)));
    EXPECT_EQ(picked.count(), 0);

    // Picks a region that differs from the selected one: with de-1 selected it is fr-1, with fr-1
    // selected it is jp-1.
    const QString second = first == QLatin1String("fr-1") ? QStringLiteral("jp-1") : QStringLiteral("fr-1");
    await(model.selectRegion(regionOf(second)));
    EXPECT_EQ(picked.count(), 1);
    EXPECT_TRUE(lockedWhileSelecting);
    EXPECT_FALSE(model.selecting());
    EXPECT_EQ(manager.selectedRegion()->server.id, second);

    // With the tunnel running and its restart failing: no pick, the reason stays.
    fixture.tunnel.setInstalled(true);
    await(fixture.tunnel.load());
    fixture.tunnel.setHasProfileNow(true);
    fixture.tunnel.setStatusNow(TunnelStatus::connected);
    // The earlier pick ran with an idle tunnel and needed no restart. From here the tunnel reports
    // connected, so the next pick reaches the restart and its scripted failure.
    fixture.tunnel.failWith(QStringLiteral("restart"), std::make_exception_ptr(DomainError(QStringLiteral("Tunnel"), 9, QStringLiteral("no"))));
    await(model.selectRegion(regionOf(first)));
    // Still the one signal of the successful pick; the failed one adds none.
    EXPECT_EQ(picked.count(), 1);
    ASSERT_TRUE(model.selectionError());
    // The model gives its own text, not the "no" carried by the tunnel's error.
    EXPECT_EQ(*model.selectionError(), QStringLiteral("Region reconnect failed"));
    EXPECT_FALSE(model.selecting());
    model.clearSelectionError();
    EXPECT_FALSE(model.selectionError());
}

} // namespace
} // namespace kelvra

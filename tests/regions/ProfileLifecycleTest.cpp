// The lifecycle snapshot the home screen takes of the region manager, and its status text.

#include "tests/regions/RegionTestSupport.h"

#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/regions/KelvraProfileLifecycle.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include <gtest/gtest.h>

using namespace kelvra;
using namespace kelvra::test;

namespace {

const QList<ServerEntry> kLifecycleServers {
    { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), vlessLink(QStringLiteral("de1.example.net")) },
};

const KelvraStrings& english()
{
    // Built on first use and kept for the whole run, so the returned reference stays valid for
    // every comparison.
    static const KelvraStrings strings = KelvraStringCatalog::strings(KelvraLanguage::en);
    return strings;
}

} // namespace

TEST(ProfileLifecycle, WhileMeasuringItIsBusyWithRegionsButNoneSelected)
{
    RegionFixture fixture;
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(kLifecycleServers)));
    // The probe is held before the manager is asked for, so the measurement cannot finish before
    // the snapshot below is taken.
    fixture.probe.hold();
    KelvraRegionManager& manager = fixture.manager();
    ASSERT_TRUE(waitUntil([&] { return manager.isMeasuring(); }));

    // A state is a copy of what the manager reports at this moment. It does not follow the
    // manager, which is why a second one is built once the measurement has settled.
    const KelvraProfileLifecycle::State state(manager);
    EXPECT_TRUE(state.isMeasuringRegions);
    EXPECT_TRUE(state.isBusy());
    EXPECT_TRUE(state.hasRegions);
    EXPECT_FALSE(state.selectedRegion);
    EXPECT_FALSE(state.profileReady);
    EXPECT_EQ(state.statusText(english()), english().regionsLoading);

    fixture.probe.release();
    settledManager(fixture);
    const KelvraProfileLifecycle::State ready(manager);
    EXPECT_FALSE(ready.isBusy());
    EXPECT_TRUE(ready.profileReady);
    EXPECT_EQ(ready.preparedProfileId, QStringLiteral("de-1"));
    // An absent selection becomes an empty region here, so the test fails on the id instead of
    // reading an empty optional.
    EXPECT_EQ(ready.selectedRegion.value_or(KelvraRegionItem()).server.id, QStringLiteral("de-1"));
}

TEST(ProfileLifecycle, IdleWithoutAProfileSaysItIsNotReadyWhateverTheError)
{
    RegionFixture fixture;
    // The only server has a link that does not parse, so the list arrives but leaves nothing to
    // prepare a profile from.
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList({ { QStringLiteral("pl-1"), QStringLiteral("Poland"),
                                                                     QStringLiteral("pl"), QStringLiteral("vless://not-a-link") } })));
    KelvraRegionManager& manager = settledManager(fixture);

    const KelvraProfileLifecycle::State state(manager);
    EXPECT_FALSE(state.isBusy());
    EXPECT_FALSE(state.profileReady);
    EXPECT_EQ(state.profileError, QStringLiteral("no_connectable_region"));
    EXPECT_EQ(state.statusText(english()), english().profileNotReady);

    // The error does not change the text while busy either.
    KelvraProfileLifecycle::State busy = state;
    // Only this flag differs from the idle state, and profileError is still set. The text moves
    // from profileNotReady to regionsLoading, so being busy goes before both.
    busy.isLoadingRegions = true;
    EXPECT_EQ(busy.statusText(english()), english().regionsLoading);
}

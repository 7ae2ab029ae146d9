// A region picked while connected, with the real tunnel host: the home's region sheet shows
// the picker, the pick prepares the new region's profile, the tunnel is restarted with the
// region's reason, the host applies the new region and the sheet closes.

#include "tests/home/HomeTestSupport.h"

#include "ApplicationLibrary/home/KelvraHomeSheets.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionTile.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/tunnel/TunnelControl.h"

#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace std::chrono_literals;
using namespace kelvra::test;

// Each step waits for a visible state before the next one acts, since the home view, the region
// manager and the tunnel host finish in their own time. The waits are ASSERTs, so a phase that
// never completes ends the test there instead of letting later clicks and checks run on a
// half-connected tunnel.
TEST(HomeRegionPick, APickWhileConnectedMovesTheRealTunnelToTheNewRegion)
{
    HomeFixture fixture(HomeFixture::Door::real);
    fixture.server.on("GET", kServersPath, FixtureResponse::json(200, serverList(publicServers())));
    acceptDisclosure();
    KelvraHomeView view(fixture.environment());
    renderHome(view);
    KelvraHomeViewModel& model = view.model();
    KelvraRegionManager& manager = fixture.manager();
    ASSERT_TRUE(waitUntil([&] { return model.showsMainColumn() && manager.profileReady(); }, 15s));

    await(model.connectButtonTapped(model.connectButtonState()));
    TunnelControl& tunnel = fixture.tunnel();
    ASSERT_TRUE(waitUntil([&] { return tunnel.status() == TunnelStatus::connected; }, 30s));
    // Kept as a copy taken before the pick, because the manager's selected region is what the pick
    // changes.
    const QString before = manager.selectedRegion()->server.id;
    // A connected status does not say which region runs. Requiring the stored record to name the
    // starting region first makes the later match on the new one prove a change.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<KelvraAppliedTunnel> applied = KelvraTunnelStateStore::shared().applied();
        return applied && applied->regionID == before && applied->state == QStringLiteral("coreReady");
    }, 10s));

    QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("kelvra.region.open")), Qt::LeftButton);
    QDialog* sheet = view.sheets().dialog(KelvraHomeSheet::region);
    ASSERT_TRUE(sheet);
    QString after;
    // Takes the first available region other than the current one: with A current, B unavailable
    // and C available, it picks C. If there is none, the id stays empty and the assertion stops
    // the test before a tile is looked up by the bare prefix.
    for (const KelvraRegionItem& region : manager.regions()) {
        if (region.server.id != before && region.available) {
            after = region.server.id;
            break;
        }
    }
    ASSERT_FALSE(after.isEmpty());
    QTest::mouseClick(sheet->findChild<KelvraRegionTile*>(QStringLiteral("kelvra.region.item.") + after), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return !model.navigation().isPresented(KelvraHomeSheet::region); }, 30s)) << "the sheet closes after the pick";
    // indexOf gives -1 for a missing entry, so 0 or more means the exact line is in the journal.
    // The three checks do not compare the entries' order.
    EXPECT_GE(journalEntries().indexOf(QStringLiteral("[region] region_reconnect_requested")), 0);
    EXPECT_GE(journalEntries().indexOf(QStringLiteral("[reconnect] kelvra_reconnect_start reason=region_change")), 0);
    EXPECT_GE(journalEntries().indexOf(QStringLiteral("[region] region_profile_import_success")), 0);
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<KelvraAppliedTunnel> applied = KelvraTunnelStateStore::shared().applied();
        return applied && applied->regionID == after;
    }, 15s)) << "the tunnel host applied the new region";
    EXPECT_EQ(manager.preparedProfileId(), after);
    EXPECT_EQ(tunnel.status(), TunnelStatus::connected);
}

} // namespace
} // namespace kelvra

/*
 * Runs surface coordinators against a kit that records its calls, to check when they draw, when
 * they build or free a surface, and which sizes they report. The coordinator asks for its view's
 * state through callbacks, so a test changes a field of the fixture and then calls
 * synchronizeMetrics to have it read again. Requested ticks wait for the event loop, so draw
 * counts are compared after settle(). A surface needs a controller and a view that says it is
 * attached.
 */
#include "GhosttyTerminal/TerminalController.h"
#include "GhosttyTerminal/TerminalSurface.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"
#include "tests/ghostty_terminal/RecordingTerminalKit.h"
#include "tests/support/QStringPrinting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <limits>

using namespace kelvra;
using kelvra::test::RecordingTerminalKit;

namespace {

// Takes both resize interfaces at once, so a test can tell that the grid one is called and the
// plain one is then left out.
struct Host : TerminalSurfaceGridResizeDelegate, TerminalSurfaceResizeDelegate, TerminalSurfaceLifecycleDelegate {
    QList<TerminalGridMetrics> grids;
    int plainResizes = 0;
    int attached = 0;
    int detached = 0;
    void terminalSurfaceDidResizeGrid(const TerminalGridMetrics& metrics) override { grids.append(metrics); }
    void terminalSurfaceDidResize(quint16, quint16) override { ++plainResizes; }
    void terminalSurfaceDidAttach(const std::shared_ptr<TerminalSurface>&) override { ++attached; }
    void terminalSurfaceWillDetach() override { ++detached; }
};

// A coordinator wired as a shown view of `size` points at `scale` would wire it.
struct Fixture {
    // First in the struct because the controller is built on it: it is made before the controller
    // and destroyed after it.
    RecordingTerminalKit kit;
    std::shared_ptr<TerminalController> controller
        = std::make_shared<TerminalController>(TerminalController::ConfigSource::none(), TerminalTheme {}, TerminalConfiguration {}, kit);
    std::shared_ptr<TerminalSurfaceCoordinator> coordinator = TerminalSurfaceCoordinator::create();
    QSizeF size { 800, 600 };
    double scale = 1;
    bool attached = true;

    Fixture()
    {
        // The callbacks capture `this` and read the fields anew at each call, so later changes are
        // seen, but a fixture must not be copied or moved.
        coordinator->isAttached = [this] { return attached; };
        coordinator->viewSize = [this] { return size; };
        coordinator->scaleFactor = [this] { return scale; };
    }

    void settle() { QCoreApplication::processEvents(); }
};

} // namespace

TEST(TerminalSurfaceCoordinator, ManyRequestsMakeOneTickAndNoneWhileHidden)
{
    Fixture f;
    f.coordinator->setController(f.controller);
    ASSERT_TRUE(f.coordinator->surface());
    // Building the surface already owes one draw, which is taken here so that the next count
    // starts from a known 1.
    f.settle();
    EXPECT_EQ(f.kit.draws, 1);

    // Five different reasons to draw before the event loop runs must end in a single draw, from 1
    // to 2.
    f.coordinator->requestImmediateTick();
    f.coordinator->setFocused(true);
    f.coordinator->cellSizeDidChange(9, 18);
    f.kit.wakeUp(f.kit.liveApps.first());
    f.coordinator->requestImmediateTick();
    f.settle();
    EXPECT_EQ(f.kit.draws, 2);
    f.coordinator->tick(TerminalSurfaceCoordinator::uptimeSeconds());
    EXPECT_EQ(f.kit.draws, 2) << "nothing owed, nothing drawn";

    f.coordinator->setDisplayVisible(false);
    // Read after hiding, so that any tick from here on shows up as a difference.
    const int ticks = f.kit.appTicks;
    f.coordinator->requestImmediateTick();
    f.kit.wakeUp(f.kit.liveApps.first());
    f.settle();
    EXPECT_EQ(f.kit.draws, 2);
    EXPECT_EQ(f.kit.appTicks, ticks) << "a wake-up while hidden is suspended";
    EXPECT_FALSE(f.coordinator->tickScheduled());

    // Being shown again owes a draw by itself; the requests made while hidden do not add more, so
    // the count is exactly 3.
    f.coordinator->setDisplayVisible(true);
    f.settle();
    EXPECT_EQ(f.kit.draws, 3);
}

TEST(TerminalSurfaceCoordinator, ATearDownLeavesAnotherSurfaceOnTheSession)
{
    Fixture f;
    const auto session = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr);
    TerminalSurfaceOptions options;
    options.backend = TerminalSessionBackend::inMemory(session);
    f.coordinator->setController(f.controller);
    f.coordinator->setConfiguration(options);
    const TerminalKitSurface first = f.coordinator->surface()->surface();
    ASSERT_EQ(session->attachedSurface(), first);

    const auto other = TerminalSurfaceCoordinator::create();
    other->isAttached = [] { return true; };
    other->viewSize = [] { return QSizeF(400, 300); };
    other->setController(f.controller);
    // The session holds one surface at a time, and the newer one takes the place of the first.
    other->setConfiguration(options);
    const TerminalKitSurface second = other->surface()->surface();
    ASSERT_EQ(session->attachedSurface(), second);

    // The first coordinator may detach its own surface and no other. If it cleared the session
    // without comparing, the second terminal would lose its connection.
    f.coordinator->tearDownSurface(f.controller);
    EXPECT_EQ(session->attachedSurface(), second);
    EXPECT_EQ(f.kit.liveSurfaces.size(), 1);
    // One bridge is left for the one live surface; the first surface's bridge went with it.
    EXPECT_EQ(f.controller->retainedBridges().size(), 1u);
    other->tearDownSurface(f.controller);
    EXPECT_EQ(session->attachedSurface(), nullptr);
}

TEST(TerminalSurfaceCoordinator, GridChangesReachTheSessionAndOneResizeInterface)
{
    Fixture f;
    Host host;
    QList<InMemoryTerminalViewport> viewports;
    const auto session = std::make_shared<InMemoryTerminalSession>(nullptr, [&](const auto& v) { viewports.append(v); });
    // Set before the controller, so the delegate is already there when the surface is built and
    // attached.
    f.coordinator->setDelegate(&host);
    f.coordinator->setConfiguration({ TerminalSessionBackend::inMemory(session), std::nullopt, std::nullopt, TerminalSurfaceContext::window });
    f.coordinator->setController(f.controller);
    EXPECT_EQ(host.attached, 1);
    // 800 by 600 pixels with cells of 10 by 20 make 80 columns and 30 rows. The session's viewport
    // must carry the same six numbers.
    EXPECT_EQ(host.grids, (QList<TerminalGridMetrics> { { 80, 30, 800, 600, 10, 20 } }));
    EXPECT_EQ(host.plainResizes, 0);
    EXPECT_EQ(viewports, (QList<InMemoryTerminalViewport> { { 80, 30, 800, 600, 10, 20 } }));

    int metricsUpdates = 0;
    f.coordinator->onMetricsUpdate = [&] { ++metricsUpdates; };
    // Nothing changed, so the delegate hears nothing, yet onMetricsUpdate still runs: it follows
    // each valid synchronisation, not each change.
    f.coordinator->synchronizeMetrics();
    EXPECT_EQ(host.grids.size(), 1) << "the same grid is not reported again";
    EXPECT_EQ(metricsUpdates, 1);

    f.scale = 2; // a new scale alone is a change
    f.coordinator->synchronizeMetrics();
    EXPECT_EQ(host.grids.size(), 2);

    // Sizes with no usable pixel count: 0.4 * 2 = 0.8 floors to 0, infinity has no integer value,
    // and 4294967296 is one more than 32 bits can hold.
    const struct {
        const char* name;
        QSizeF size;
        double scale;
    } invalid[] = {
        { "floors to nothing", { 0.4, 0.4 }, 2 },
        { "not finite", { std::numeric_limits<double>::infinity(), 300 }, 1 },
        { "reaches 2^32", { 4294967296.0, 300 }, 1 },
    };
    for (const auto& row : invalid) {
        SCOPED_TRACE(row.name);
        f.size = row.size;
        f.scale = row.scale;
        // Cleared in each round, so the check below sees just the calls of this one
        // synchronisation.
        f.kit.calls.clear();
        f.coordinator->synchronizeMetrics();
        EXPECT_TRUE(f.kit.calls.isEmpty()) << f.kit.calls.join(QLatin1Char(',')).toStdString();
        // Still the two valid synchronisations from above: a refused size reaches neither the kit
        // nor the callback.
        EXPECT_EQ(metricsUpdates, 2);
    }

    // Taking the controller away frees the surface, and the delegate is told of it once.
    f.coordinator->setController(nullptr);
    EXPECT_EQ(host.detached, 1);
    EXPECT_FALSE(f.coordinator->surface());
    EXPECT_TRUE(f.kit.liveSurfaces.isEmpty());
}

TEST(TerminalSurfaceCoordinator, RebuildsOnlyForARealChange)
{
    Fixture f;
    f.coordinator->setController(f.controller);
    const auto session = std::make_shared<InMemoryTerminalSession>(nullptr, nullptr);
    TerminalSurfaceOptions options;
    options.backend = TerminalSessionBackend::inMemory(session);
    f.coordinator->setConfiguration(options);
    // Forgets the calls of the setup, so a surfaceNew found below would come from setting equal
    // values again.
    f.kit.calls.clear();
    f.coordinator->setController(f.controller);
    f.coordinator->setConfiguration(options);
    EXPECT_FALSE(f.kit.calls.contains(QStringLiteral("surfaceNew")));

    // The same kind of backend but another session, which counts as a change: exactly one surface
    // is made and one freed.
    options.backend = TerminalSessionBackend::inMemory(std::make_shared<InMemoryTerminalSession>(nullptr, nullptr));
    f.coordinator->setConfiguration(options);
    EXPECT_EQ(f.kit.calls.count(QStringLiteral("surfaceNew")), 1);
    EXPECT_EQ(f.kit.calls.count(QStringLiteral("surfaceFree")), 1);

    // A coordinator that never had a view stays detached.
    const auto lonely = TerminalSurfaceCoordinator::create();
    // Without an isAttached callback it counts as detached, so a controller alone builds no
    // surface and a tick asked for is not scheduled.
    lonely->setController(f.controller);
    EXPECT_FALSE(lonely->surface());
    lonely->scheduleTick();
    EXPECT_FALSE(lonely->tickScheduled());
}

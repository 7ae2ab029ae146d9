// page_switch: every page of the engine window selected as the sidebar selects it, until the
// page is drawn and the event loop is free again; the measure is the longest stall of the
// main thread (MainThreadStalls), the deletion of the page left included. The engine behind
// the window (a scripted command-channel peer on a thread of its own) is connected and
// reports three groups of 30 outbounds, 200 connections and 500 log lines, so each page has
// what a running engine gives it. Each page is measured the first time it is shown and again
// when the user comes back to it, when it is made anew. Goals: at most 50 ms for a first
// visit and at most 16 ms (one frame at 60 Hz) for coming back.

#include "bench/speed/MainThreadStalls.h"
#include "bench/harness/BenchHarness.h"
#include "bench/regions/RegionBenchStores.h"

#include "app/KelvraPlatformServices.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/settings/RemoteControlSetup.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/SecretStore.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "MacLibrary/MainView.h"
#include "MacLibrary/MainViewModel.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "tests/engine_pages/EnginePagesTestSupport.h"
#include "tests/support/ScriptedCommandPeer.h"
#include "tests/support/ScriptedTunnelControl.h"

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMetaEnum>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr double kFirstGoalMs = 50;
constexpr double kBackGoalMs = 16;

struct Visits {
    double firstMs = 0;
    double backMs = 0;
};
std::map<NavigationPage, Visits> gVisits;

std::string nameOf(NavigationPage page) { return QMetaEnum::fromType<NavigationPage>().valueToKey(int(page)); }

// What a running engine reports, sent by the peer to every page that subscribes.
void scriptEngine(test::ScriptedCommandPeer& peer)
{
    peer.setTunnelStatus(TunnelStatus::connected, QDateTime::currentDateTimeUtc());
    QList<ZovavuOutboundGroup> groups;
    for (int g = 0; g < 3; ++g) {
        QList<ZovavuOutboundGroupItem> items;
        for (int i = 0; i < 30; ++i) {
            items.append({ QStringLiteral("node-%1-%2").arg(g).arg(i), QStringLiteral("vless"), 1'765'886'400'000, quint16(40 + i) });
        }
        groups.append({ QStringLiteral("group-%1").arg(g), QStringLiteral("selector"), true, items.first().tag, true, items });
    }
    peer.sendGroups(groups);
    ZovavuConnectionEvents events;
    events.reset = true;
    for (int i = 0; i < 200; ++i) {
        events.connections.append(test::engineConnection(QStringLiteral("connection-%1").arg(i), QStringLiteral("host-%1.example.com").arg(i)));
    }
    peer.sendConnections(events);
    QList<ZovavuLogEntry> logs;
    for (int i = 0; i < 500; ++i) {
        logs.append({ ZovavuLogLevel::info, QStringLiteral("inbound/tun[tun-in]: connection %1 to host-%1.example.com:443 via proxy").arg(i) });
    }
    peer.sendLogs(logs);
}

// The scripted engine on a thread of its own, as kelvra-system is a process of its own: what
// it does to greet each client (a page made anew subscribes again) is not the window's work.
class ScriptedEngine {
public:
    ScriptedEngine()
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [this] {
            m_peer = std::make_unique<test::ScriptedCommandPeer>();
            scriptEngine(*m_peer);
        }, Qt::BlockingQueuedConnection);
    }
    ~ScriptedEngine()
    {
        QThread* main = QThread::currentThread();
        QMetaObject::invokeMethod(&m_context, [this, main] {
            m_peer.reset();
            m_context.moveToThread(main);
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<test::ScriptedCommandPeer> m_peer;
};

// The engine window with the program's pages, on screen, over a running engine.
struct EngineWindow {
    KelvraPlatformServices platform;
    SharedInstance<TunnelControl>::Installed<test::ScriptedTunnelControl> tunnel;
    ScriptedEngine engine;
    ExtensionEnvironments environments;
    QWidget top;
    MainView* view = nullptr;

    EngineWindow()
    {
        QCoro::waitFor(ExtensionProfile::install());
        QCoro::waitFor(environments.reload());
        RemoteControlSetup::install(
            environments, platform.remoteServers(), SecretStore::shared(), platform.engineNotifications(), platform.settingsPages());
        view = new MainView(environments, platform.engineNotifications(), platform.enginePages(), &top);
        top.resize(MainView::sidebarWidth + MainView::detailWidth, 600);
        top.show();
        // A user looks at the window a moment before the first click: its first frame is
        // drawn by then.
        bench::spinUntil([this] { return top.windowHandle() && top.windowHandle()->isExposed(); }, 10s);
        bench::spinUntil([] { return false; }, 1s);
    }

    bool shows(NavigationPage page) const
    {
        const NavigationStackCompat* detail = view->detail();
        return view->model().selection() == page && detail && detail->isVisible() && detail->root()
            && detail->root()->windowTitle() == NavigationPages::title(page);
    }
};

double switchTo(EngineWindow& window, bench::MainThreadStalls& stalls, NavigationPage page)
{
    // The page the window left is deleted on a later turn of the event loop, which the user
    // waits for as well: the program's event loop delivers that deletion, the measure's own
    // turns do not, so they are delivered here, between two turns of the timer.
    const auto shown = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.shows(page);
    };
    return stalls.measure([&] { window.view->model().setSelection(page); }, shown, 20s) ? stalls.longestMs() : -1;
}

void pageSwitch(benchmark::State& state)
{
    EngineWindow window;
    bench::MainThreadStalls stalls;
    const QList<NavigationPage>& pages = NavigationPages::allCases();
    for (auto _ : state) {
        gVisits.clear();
        // The window opens on the dashboard; the other pages come first, then every page again.
        for (const NavigationPage page : pages) {
            if (page != window.view->model().selection()) {
                gVisits[page].firstMs = switchTo(window, stalls, page);
            }
        }
        for (const NavigationPage page : pages) {
            gVisits[page].backMs = switchTo(window, stalls, page);
        }
        if (std::any_of(gVisits.begin(), gVisits.end(), [](const auto& visit) { return visit.second.backMs < 0 || visit.second.firstMs < 0; })) {
            state.SkipWithError("a page did not show");
            return;
        }
    }
}
BENCHMARK(pageSwitch)->Name("page_switch")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const int goals = bench::addGoals([](const bench::Runs&) {
    std::vector<bench::GoalRow> rows;
    for (const NavigationPage page : NavigationPages::allCases()) {
        const Visits visits = gVisits.count(page) ? gVisits[page] : Visits {};
        // The dashboard is the window's first page: its first visit is the window's opening.
        if (page != NavigationPage::dashboard) {
            rows.push_back({ "page_switch " + nameOf(page) + " first visit, longest stall (ms)", visits.firstMs, kFirstGoalMs,
                visits.firstMs / kFirstGoalMs, "<= 50 ms", visits.firstMs > 0 && visits.firstMs <= kFirstGoalMs });
        }
        rows.push_back({ "page_switch " + nameOf(page) + " back, longest stall (ms)", visits.backMs, kBackGoalMs, visits.backMs / kBackGoalMs,
            "<= 16 ms", visits.backMs > 0 && visits.backMs <= kBackGoalMs });
    }
    return rows;
});

} // namespace

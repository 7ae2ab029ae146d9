// One search keystroke in the per-application rules editor with 2000 candidates and 200
// rules, printed as a share of the editor's first build (made, shown, lists loaded, laid out
// and drawn) measured in the same run. A keystroke only shows and hides the rows it already
// has, so the share stays far below 0.10; it must build no snapshot of the saved rules.

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterView.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorViewModel.h"
#include "Library/core/FilePath.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionTunnelControl.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

using namespace kelvra;

// Fills one world with stored rules and candidate lists before the runs, then lets both benchmarks
// open editors over it through openEditor(), which returns only once the lists are loaded and a
// first picture is drawn. One benchmark times that whole opening; the other opens a single editor
// untimed and times text changes in its search field. The summary divides the two times and prints
// the snapshot count that the second benchmark left in a global. The world must exist before an
// editor opens and outlive each one, because the environments it hands out refer back to it.
constexpr int kRules = 200;
constexpr int kPrograms = 1000;
constexpr int kApplications = 1000;

// Members are built from top to bottom and destroyed in reverse. The door is made from
// environments and so has to stay below it; folder comes first because the paths in the rules and
// candidates are built from it.
struct World {
    QTemporaryDir folder;
    std::unique_ptr<KelvraAppFilterStore> store;
    std::unique_ptr<KelvraRoutingStore> routing;
    ExtensionEnvironments environments;
    std::unique_ptr<ExtensionTunnelControl> door;
    KelvraAppFilterEditorEnvironment::Candidates candidates;

    World()
    {
        const QString shared = FilePath::sharedDirectory();
        store = std::make_unique<KelvraAppFilterStore>(shared + QStringLiteral("/kelvra_app_filter.json"), [](const QString&) {});
        routing = std::make_unique<KelvraRoutingStore>(
            KelvraRoutingStore::Environment { shared + QStringLiteral("/kelvra_routing.json"), [](const QString&) {}, {} });
        door = std::make_unique<ExtensionTunnelControl>(environments);
        KelvraAppFilterPolicy policy;
        for (int i = 0; i < kRules; ++i) {
            const QString path = program(QStringLiteral("ruled-%1").arg(i));
            KelvraAppFilterRule rule;
            rule.id = QUuid::createUuid();
            rule.kind = KelvraAppFilterRule::Kind::executable;
            rule.displayName = QStringLiteral("ruled-%1").arg(i);
            rule.executablePath = path;
            rule.resolvedExecutablePaths = { path };
            // Even numbers block and odd ones go direct, so the 200 rules split into 100 of each;
            // ruled-7, for example, is direct.
            rule.action = i % 2 ? KelvraAppFilterAction::direct : KelvraAppFilterAction::block;
            rule.createdAt = QDateTime::currentDateTimeUtc();
            policy.rules.append(rule);
        }
        // Saved before an editor opens, so that each first build starts with the 200 rules already
        // in the store.
        store->save(policy);
        // These entries are only names and paths, tool-0 to tool-999; unlike for the ruled
        // programs, no file is written for them.
        for (int i = 0; i < kPrograms; ++i) {
            const QString name = QStringLiteral("tool-%1").arg(i);
            candidates.programs.append({ KelvraAppFilterRule::Kind::executable, name, folder.path() + QLatin1Char('/') + name, {} });
        }
        for (int i = 0; i < kApplications; ++i) {
            const QString id = QStringLiteral("org.example.App%1.desktop").arg(i);
            candidates.installed.append({ KelvraAppFilterRule::Kind::application, QStringLiteral("Application %1").arg(i),
                folder.path() + QStringLiteral("/applications/") + id, id });
        }
    }

    QString program(const QString& name)
    {
        const QString path = folder.path() + QLatin1Char('/') + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The literal is in two pieces because a hex escape takes in as many hex digits as follow:
        // joined up, the E would be read as part of the escape.
        file.write("\x7f" "ELF");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // Starts from the real stores and replaces what would disturb a measurement. The candidate
    // callback captures this world, so the result must not be used after the world is deleted.
    KelvraAppFilterEditorEnvironment environment()
    {
        KelvraAppFilterEditorEnvironment made = KelvraAppFilterEditorEnvironment::with(*store, *routing, *door);
        // A coroutine that finishes at once, so applying a routing policy does no work here.
        made.applyRoutingPolicy = [](KelvraRoutingPolicy) -> QCoro::Task<void> { co_return; };
        made.listCandidates = [this] { return candidates; };
        // One hour is far longer than a run, which keeps periodic polling out of the timed
        // iterations.
        made.pollInterval = std::chrono::hours(1);
        return made;
    }
};

World* world = nullptr;

std::unique_ptr<KelvraMacAppFilterView> openEditor()
{
    auto view = std::make_unique<KelvraMacAppFilterView>(KelvraStringCatalog::strings(KelvraLanguage::current()), world->environment(),
        [] {});
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->resize(600, 1000);
    view->show();
    // The loading flag is read again after each round of events. There is no time limit, so this
    // returns only when the flag clears.
    while (view->model().adding().loadingApps()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QApplication::processEvents();
    // Nothing reaches the screen, so grab() is what forces the widget to be drawn, and the drawing
    // belongs to the build being timed.
    benchmark::DoNotOptimize(view->grab());
    return view;
}

void firstBuild(benchmark::State& state)
{
    for (auto _ : state) {
        std::unique_ptr<KelvraMacAppFilterView> view = openEditor();
        // Tearing the editor down and handling the events this leaves behind stay outside the
        // timing, so the next iteration is not charged for them.
        state.PauseTiming();
        view.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(firstBuild)->Name("editor_first_build")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int snapshotsBuiltByKeystrokes = 0;

void searchKeystroke(benchmark::State& state)
{
    std::unique_ptr<KelvraMacAppFilterView> view = openEditor();
    auto* search = view->findChild<QLineEdit*>(QStringLiteral("kelvra.macAppFilter.search"));
    // Taken after the editor has opened, so that the digests computed during opening are
    // subtracted at the end and only those caused by keystrokes remain.
    const int before = view->model().statusMonitor().digestComputations();
    bool longer = false;
    for (auto _ : state) {
        // "tool-1" and "tool-12" offer different rows, so each keystroke changes what shows.
        longer = !longer;
        search->setText(longer ? QStringLiteral("tool-12") : QStringLiteral("tool-1"));
        QApplication::processEvents();
        benchmark::DoNotOptimize(view->grab());
    }
    snapshotsBuiltByKeystrokes = view->model().statusMonitor().digestComputations() - before;
}
BENCHMARK(searchKeystroke)->Name("search_keystroke")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

const int program = bench::describeProgram(bench::BenchProgram {
    .beforeRuns =
        [] {
            // Set before the world is made, so that the stores and the door are constructed with
            // this variant in force.
            Variant::useSystemExtension = true;
            world = new World;
        },
    .afterRuns = [] { delete std::exchange(world, nullptr); },
});

const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double firstBuildMs = bench::timeOf(runs, "editor_first_build");
    const double keystrokeMs = bench::timeOf(runs, "search_keystroke");
    // A 250 ms build and a 5 ms keystroke print a share of 0.0200; without a positive build time
    // the share is printed as 0 instead of dividing by it.
    std::printf("first build %.1f ms   keystroke %.2f ms   share %.4f (goal below 0.10)   snapshots built by keystrokes %d\n",
        firstBuildMs, keystrokeMs, firstBuildMs > 0 ? keystrokeMs / firstBuildMs : 0.0, snapshotsBuiltByKeystrokes);
    return true;
});

} // namespace

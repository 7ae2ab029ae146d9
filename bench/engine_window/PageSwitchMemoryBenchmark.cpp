// Resident memory of the engine window after 500 page switches, as a ratio to that after 50
// switches in the same run: a page's state goes with its page, so the ratio stays near 1.
// Every switch builds the next page (connections, groups, logs, tools, settings, dashboard in
// turn) and lets the old one be freed, as a user clicking through the sidebar does.

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "MacLibrary/MainView.h"
#include "MacLibrary/MainViewModel.h"
#include "tests/engine_window/TitleEnginePages.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace kelvra;

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return 0;
}

struct Window {
    ExtensionEnvironments environments;
    EngineNotifications notifications;
    test::TitleEnginePages pages;
    QWidget top;
    MainView* view = new MainView(environments, notifications, pages, &top);
    int next = 0;

    Window()
    {
        top.resize(800, 560);
        top.show();
        QApplication::processEvents();
    }
    void switchPages(int count)
    {
        static const NavigationPage order[] = { NavigationPage::connections, NavigationPage::groups, NavigationPage::logs,
            NavigationPage::tools, NavigationPage::settings, NavigationPage::dashboard };
        for (int i = 0; i < count; ++i) {
            view->model().setSelection(order[next++ % 6]);
            // The switch lands on the next turn; the old page is deleted on the one after.
            QApplication::processEvents();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

void switches(benchmark::State& state)
{
    Window window;
    for (auto _ : state) {
        window.switchPages(int(state.range(0)));
    }
}
BENCHMARK(switches)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resident memory after 50 and after 500 page switches: pages kept once made, nothing
// growing with the switches.
const int summary = bench::addSummary([](const bench::Runs&) {
    Window window;
    window.switchPages(50);
    const qint64 after50 = residentKiB();
    window.switchPages(450);
    const qint64 after500 = residentKiB();
    std::printf("resident after 50 page switches %lld KiB   after 500 %lld KiB   ratio %.3f (500 / 50)\n", (long long)after50,
        (long long)after500, after50 ? double(after500) / double(after50) : 0.0);
    return true;
});

} // namespace

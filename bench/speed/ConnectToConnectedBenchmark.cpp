// connect_to_connected: a returning user's program (bench_program_driver, the program as kelvra
// runs it, against the demo service with every region answering and the real tunnel host)
// presses Connect on its complete home, and then Disconnect, three times. Measured from the
// press: until the status card's title "Connected" is drawn, and until the tunnel is up (the
// program hears its status connected); and from the press of Disconnect until the button's
// "Connect" is drawn, and until the tunnel is down. The home shows "Connected" from its
// one-second tick, which copies the tunnel state the host applied; "Connect" from the status.
// Goals, every press: "Connected" drawn at most one tick and 100 ms after the tunnel is up,
// "Connect" at most one tick and 100 ms after it is down; nothing of ours adds to the tick.

#include "bench/speed/DesktopSession.h"
#include "bench/harness/BenchHarness.h"
#include "bench/speed/SpeedPrograms.h"

#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "Library/tunnel/TunnelStatus.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr int kPresses = 3;
constexpr double kTickMs = 1000;
constexpr double kFrameMs = 100;

struct Worst {
    // Shown after the press, over the limit (the tunnel's change plus a tick and a frame).
    double shownMs = 0;
    double limitMs = 0;
    double ratio = 0;

    void add(double shown, double tunnel)
    {
        const double limit = tunnel + kTickMs + kFrameMs;
        if (shown / limit > ratio) {
            shownMs = shown;
            limitMs = limit;
            ratio = shown / limit;
        }
    }
};
Worst gConnect;
Worst gDisconnect;
std::string gSkipped = "not run";

QByteArray status(TunnelStatus value) { return QByteArray::number(int(value)); }

// One press and what follows it: the milliseconds to the drawn `word` `text` and to the tunnel
// status `tunnel`, after the press; false when one did not come.
bool pressAndWait(bench::LaunchedProgram& program, const QByteArray& word, const QString& text, TunnelStatus tunnel, Worst& worst)
{
    program.write("press\n");
    const double pressed = program.waitForReport("pressed", 10s);
    const double changed = pressed < 0 ? -1 : program.waitForReport("tunnel", status(tunnel), 30s);
    const double shown = changed < 0 ? -1 : program.waitForReport(word, text.toUtf8(), 10s);
    if (shown < 0) {
        return false;
    }
    worst.add(shown - pressed, changed - pressed);
    return true;
}

void connectToConnected(benchmark::State& state)
{
    std::unique_ptr<bench::DesktopSession> session = bench::DesktopSession::start(gSkipped);
    const QString home = session ? session->returningUserHome(true, gSkipped) : QString();
    if (home.isEmpty()) {
        state.SkipWithError(gSkipped.c_str());
        return;
    }
    const KelvraStrings strings = KelvraStringCatalog::strings(KelvraLanguage::current());
    for (auto _ : state) {
        const auto program = session->launch(bench::SpeedPrograms::programDriver(), { bench::SpeedPrograms::kelvra() }, home);
        // Complete, the home offers Connect.
        bool pressed = program->waitForReport("complete", 60s) >= 0;
        for (int press = 0; pressed && press < kPresses; ++press) {
            pressed = pressAndWait(*program, "title", strings.connected, TunnelStatus::connected, gConnect)
                && pressAndWait(*program, "button", strings.connect, TunnelStatus::disconnected, gDisconnect);
        }
        if (!pressed) {
            gSkipped = "a press did not show its outcome";
            state.SkipWithError(gSkipped.c_str());
            return;
        }
        state.SetIterationTime(gConnect.shownMs / 1000);
    }
    gSkipped.clear();
}
BENCHMARK(connectToConnected)->Name("connect_to_connected")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

const int goals = bench::addGoals([](const bench::Runs&) {
    const std::string skipped = gSkipped.empty() ? std::string() : "skip: " + gSkipped;
    return std::vector<bench::GoalRow> {
        { "connect_to_connected Connect to \"Connected\" drawn (ms; limit: tunnel up + tick + 100 ms)", gConnect.shownMs, gConnect.limitMs,
            gConnect.ratio, "<= 1x", gConnect.shownMs > 0 && gConnect.ratio <= 1, skipped },
        { "connect_to_connected Disconnect to \"Connect\" drawn (ms; limit: tunnel down + tick + 100 ms)", gDisconnect.shownMs,
            gDisconnect.limitMs, gDisconnect.ratio, "<= 1x", gDisconnect.shownMs > 0 && gDisconnect.ratio <= 1, skipped },
    };
});

} // namespace

// first_useful_screen: kelvra started on the benchmarks' X server with the demo service, from
// the start until the first frame in which its home is drawn and the event loop is free to
// take input (the splash before it counts as waiting; the program reports that frame on its
// first-paint descriptor). Two users: a returning one (signed in, catalog cached, every
// region answering) and a new one (an empty home). The limit is the first frame of a bare Qt
// Widgets window of the same size (bench_bare_window) on the same server; the programs start
// in turns and each figure is a median, so a stray slow start on a shared machine weighs on
// neither side alone. Goal: at most 4 times the bare window.

#include "bench/speed/BareWindow.h"
#include "bench/speed/DesktopSession.h"
#include "bench/speed/ProcessFacts.h"
#include "bench/speed/ProgramRun.h"
#include "bench/harness/BenchHarness.h"
#include "bench/speed/SpeedPrograms.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr int kRuns = 7;
constexpr double kGoal = 4;

struct Figures {
    std::vector<double> returningMs;
    std::vector<double> newUserMs;
    std::vector<double> bareMs;
};
Figures gFigures;
std::string gSkipped = "not run";

// Milliseconds to the home; the window's size in `size`.
double firstUseful(const bench::DesktopSession& session, const QString& home, QByteArray& size)
{
    const auto program = session.launch(bench::SpeedPrograms::kelvra(), {}, home);
    const double painted = program->waitForReport("painted", 60s, &size);
    return painted < 0 ? -1 : program->waitForReport("useful", 60s);
}

void firstUsefulScreen(benchmark::State& state)
{
    std::unique_ptr<bench::DesktopSession> session = bench::DesktopSession::start(gSkipped);
    const QString returning = session ? session->returningUserHome(false, gSkipped) : QString();
    if (returning.isEmpty()) {
        state.SkipWithError(gSkipped.c_str());
        return;
    }
    for (auto _ : state) {
        QByteArray size;
        const double returningMs = firstUseful(*session, returning, size);
        double newUserMs = -1;
        {
            const bench::SessionPutAside putAside;
            newUserMs = firstUseful(*session, session->newUserHome(), size);
        }
        const bench::BareWindowRun bare = bench::runBareWindow(*session, size);
        const char* silent = returningMs < 0 ? "the returning user's kelvra"
            : newUserMs < 0                  ? "the new user's kelvra"
            : bare.firstFrameMs < 0          ? "the bare window"
                                             : nullptr;
        if (silent) {
            gSkipped = std::string(silent) + " showed nothing within a minute";
            state.SkipWithError(gSkipped.c_str());
            return;
        }
        state.SetIterationTime(returningMs / 1000);
        gFigures.returningMs.push_back(returningMs);
        gFigures.newUserMs.push_back(newUserMs);
        gFigures.bareMs.push_back(bare.firstFrameMs);
    }
    gSkipped.clear();
}
BENCHMARK(firstUsefulScreen)->Name("first_useful_screen")->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

const int goals = bench::addGoals([](const bench::Runs&) {
    const double bare = bench::median(gFigures.bareMs);
    // A start that never showed its screen fails the row, whatever the runs before it measured.
    const std::string skipped = gFigures.bareMs.empty() ? "skip: " + gSkipped : !gSkipped.empty() ? "FAIL: " + gSkipped : std::string();
    std::vector<bench::GoalRow> rows;
    for (const auto& [who, runs] : { std::pair { "returning user", &gFigures.returningMs }, std::pair { "new user", &gFigures.newUserMs } }) {
        const double ours = bench::median(*runs);
        rows.push_back({ std::string("first_useful_screen ") + who + " (ms; limit: bare window's first frame)", ours, bare,
            bare > 0 ? ours / bare : 0, "<= 4x", gSkipped.empty() && bare > 0 && ours <= kGoal * bare, skipped });
    }
    return rows;
});

} // namespace

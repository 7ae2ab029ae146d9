// startup_silent_region: kelvra started on the benchmarks' X server against the demo service
// with a region whose server never answers (kelvra-demo-service --silent-region), as when a
// service has a server down, for a returning user (signed in, catalog and profile left by an
// earlier run) and for a new one; and a user signing in while the program runs
// (bench_program_driver, the program as kelvra runs it). The start waits what the design makes it
// wait: the splash gives way at the latest after its time-out, and the first latency pass
// ends only when the probe gives up on the silent server after its two passes' limits, then
// the chosen region's profile is prepared. Goals, every run: the home drawn (the start-up
// report's "useful home") at most 0.3 s after the splash's time-out, and the home complete
// (its "complete home": figures shown, Connect possible) at most 0.5 s after the probe's two
// limits, from the start, and from the moment a sign-in has succeeded; nothing of ours adds
// to those waits.

#include "bench/speed/DesktopSession.h"
#include "bench/harness/BenchHarness.h"
#include "bench/speed/SpeedPrograms.h"

#include "ApplicationLibrary/home/KelvraHomeLimits.h"
#include "ApplicationLibrary/probing/KelvraProbeLimits.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr double kDrawnSlackMs = 300;
constexpr double kCompleteSlackMs = 500;

double splashLimitMs() { return double(KelvraHomeLimits {}.bootstrapTimeout.count()) + kDrawnSlackMs; }
double passLimitMs() { return 2 * double(KelvraProbeChildLimits {}.passWait.count()) + kCompleteSlackMs; }

struct Worst {
    double drawnMs = 0;
    double completeMs = 0;
};
std::map<std::string, Worst> gWorst;
double gSignInMs = 0;
std::string gSkipped = "not run";

// The start of kelvra with `home` until its home is drawn and complete; false when one of them
// did not come.
bool start(const bench::DesktopSession& session, const QString& home, Worst& worst)
{
    const auto program = session.launch(bench::SpeedPrograms::kelvra(), {}, home);
    const double drawn = program->waitForReport("useful", 60s);
    const double complete = drawn < 0 ? -1 : program->waitForReport("complete", 90s);
    if (complete < 0) {
        return false;
    }
    worst.drawnMs = std::max(worst.drawnMs, drawn);
    worst.completeMs = std::max(worst.completeMs, complete);
    return true;
}

// A new user's program, complete once, signing in; the milliseconds from the sign-in to the
// home complete again, negative when something did not come.
double signIn(bench::DesktopSession& session, int run)
{
    const QString email = QStringLiteral("silent%1@example.com").arg(run);
    const auto program = session.launch(bench::SpeedPrograms::programDriver(), { bench::SpeedPrograms::kelvra() }, session.newUserHome());
    if (program->waitForReport("complete", 90s) < 0) {
        return -1;
    }
    program->write("sign-in " + email.toUtf8() + '\n');
    const QString code = session.codeFor(email, 20s);
    if (code.isEmpty()) {
        return -1;
    }
    program->write("code " + email.toUtf8() + ' ' + code.toUtf8() + '\n');
    const double signedIn = program->waitForReport("signed-in", 30s);
    const double complete = signedIn < 0 ? -1 : program->waitForReport("complete", 90s);
    return complete < 0 ? -1 : complete - signedIn;
}

void startupSilentRegion(benchmark::State& state)
{
    std::unique_ptr<bench::DesktopSession> session = bench::DesktopSession::start(gSkipped, bench::DesktopSession::Regions::oneSilent);
    const QString returning = session ? session->returningUserHome(false, gSkipped) : QString();
    if (returning.isEmpty()) {
        state.SkipWithError(gSkipped.c_str());
        return;
    }
    int run = 0;
    for (auto _ : state) {
        bool shown = start(*session, returning, gWorst["returning user"]);
        {
            const bench::SessionPutAside putAside;
            shown = shown && start(*session, session->newUserHome(), gWorst["new user"]);
            const double signedIn = shown ? signIn(*session, ++run) : -1;
            shown = shown && signedIn >= 0;
            gSignInMs = std::max(gSignInMs, signedIn);
        }
        if (!shown) {
            gSkipped = "a start or a sign-in did not show its complete home";
            state.SkipWithError(gSkipped.c_str());
            return;
        }
        state.SetIterationTime(gWorst["new user"].completeMs / 1000);
    }
    gSkipped.clear();
}
BENCHMARK(startupSilentRegion)->Name("startup_silent_region")->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

const int goals = bench::addGoals([](const bench::Runs&) {
    const std::string skipped = gSkipped.empty() ? std::string() : (gWorst.empty() ? "skip: " : "FAIL: ") + gSkipped;
    std::vector<bench::GoalRow> rows;
    for (const char* who : { "returning user", "new user" }) {
        const Worst worst = gWorst.count(who) ? gWorst[who] : Worst {};
        rows.push_back({ std::string("startup_silent_region ") + who + ", home drawn (ms; limit: splash time-out + 0.3 s)", worst.drawnMs,
            splashLimitMs(), worst.drawnMs / splashLimitMs(), "<= 1x", worst.drawnMs > 0 && worst.drawnMs <= splashLimitMs(), skipped });
        rows.push_back({ std::string("startup_silent_region ") + who + ", complete (ms; limit: probe limits + 0.5 s)", worst.completeMs,
            passLimitMs(), worst.completeMs / passLimitMs(), "<= 1x", worst.completeMs > 0 && worst.completeMs <= passLimitMs(), skipped });
    }
    rows.push_back({ "startup_silent_region after sign-in, complete (ms; limit: probe limits + 0.5 s)", gSignInMs, passLimitMs(),
        gSignInMs / passLimitMs(), "<= 1x", gSignInMs > 0 && gSignInMs <= passLimitMs(), skipped });
    return rows;
});

} // namespace

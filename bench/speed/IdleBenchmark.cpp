// idle_wakeups: kelvra showing the home of a returning user (signed in, catalog cached) on
// the benchmarks' X server for 30 seconds, once not connected and once connected (a launch
// at login reconnects the tunnel, a second launch brings the window forward, as a user who
// opens the program again does). Sampled from /proc every 50 ms: the main thread's wake-ups
// and the CPU time of all threads, per second, leaving out the seconds around a latency pass
// (the home's 10-second refresh starts one; while its probe child runs, and a second before
// and after). What remains may wake the main thread no more than the home's one-second tick
// does, and use at most 0.2 % of a core. Memory: the resident size at the end of the
// unconnected run, against the bare window of the same size (BareWindow). Goal: at most
// 30 MiB more.

#include "bench/speed/BareWindow.h"
#include "bench/speed/DesktopSession.h"
#include "bench/speed/ProcessFacts.h"
#include "bench/speed/SpeedGoals.h"

#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"

#include <benchmark/benchmark.h>

#include <QThread>

#include <map>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kSpan(30);
constexpr std::chrono::milliseconds kSample(50);
constexpr double kMiB = 1024 * 1024;
// The home's own timer: once a second.
constexpr double kTickWakeups = 1;
constexpr double kCpuShareGoal = 0.002;

struct Idle {
    double wakeupsPerSecond = 0;
    double cpuShare = 0;
    int quietSeconds = 0;
    double residentMiB = 0;
    double bareResidentMiB = 0;
};
std::map<bool, Idle> gIdle;
std::string gSkipped = "not run";

bool probeChildRuns(pid_t pid)
{
    for (const pid_t child : bench::ProcessFacts::children(pid)) {
        if (bench::ProcessFacts::commandLine(child).contains(KelvraEncryptedProfileProbe::childSwitch)) {
            return true;
        }
    }
    return false;
}

Idle sample(pid_t pid)
{
    struct Second {
        qint64 wakeups = 0;
        qint64 cpuNs = 0;
        bool probing = false;
    };
    const int seconds = int(kSpan.count());
    std::vector<Second> perSecond(static_cast<size_t>(seconds));
    const auto start = std::chrono::steady_clock::now();
    qint64 lastWakeups = bench::ProcessFacts::mainThreadWakeups(pid);
    qint64 lastCpu = bench::ProcessFacts::cpuNanoseconds(pid);
    for (auto now = start; now - start < kSpan; now = std::chrono::steady_clock::now()) {
        QThread::msleep(kSample.count());
        const size_t second = size_t(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
        if (second >= perSecond.size()) {
            break;
        }
        const qint64 wakeups = bench::ProcessFacts::mainThreadWakeups(pid);
        const qint64 cpu = bench::ProcessFacts::cpuNanoseconds(pid);
        perSecond[second].wakeups += wakeups - lastWakeups;
        perSecond[second].cpuNs += cpu - lastCpu;
        perSecond[second].probing = perSecond[second].probing || probeChildRuns(pid);
        lastWakeups = wakeups;
        lastCpu = cpu;
    }
    Idle idle;
    qint64 wakeups = 0;
    qint64 cpuNs = 0;
    for (int s = 0; s < seconds; ++s) {
        const auto probing = [&](int at) { return at >= 0 && at < seconds && perSecond[size_t(at)].probing; };
        if (probing(s - 1) || probing(s) || probing(s + 1)) {
            continue;
        }
        ++idle.quietSeconds;
        wakeups += perSecond[size_t(s)].wakeups;
        cpuNs += perSecond[size_t(s)].cpuNs;
    }
    if (idle.quietSeconds > 0) {
        idle.wakeupsPerSecond = double(wakeups) / idle.quietSeconds;
        idle.cpuShare = double(cpuNs) / 1e9 / idle.quietSeconds;
    }
    idle.residentMiB = bench::ProcessFacts::residentBytes(pid) / kMiB;
    return idle;
}

// The home shown and left alone; null with gSkipped set when it did not show.
std::unique_ptr<bench::LaunchedProgram> showHome(bench::DesktopSession& session, bool connected, QByteArray& size)
{
    const QString home = session.returningUserHome(connected, gSkipped);
    if (home.isEmpty()) {
        return nullptr;
    }
    const QString program = QStringLiteral(KELVRA_APP_BIN_FOR_BENCH);
    std::unique_ptr<bench::LaunchedProgram> shown
        = session.launch(program, connected ? QStringList { QStringLiteral("--launched-at-login") } : QStringList {}, home);
    if (connected) {
        // The login launch connects without a window; opening the program again shows it.
        QThread::msleep(3000);
        session.launch(program, {}, home)->waitForEnd(20s);
    }
    if (shown->waitForReport("painted", 60s, &size) < 0 || shown->waitForReport("useful", 60s) < 0) {
        gSkipped = "kelvra showed no home";
        return nullptr;
    }
    // The start's own latency pass and profile preparation are over by then.
    QThread::msleep(3000);
    return shown;
}

void idleWakeups(benchmark::State& state)
{
    const bool connected = state.range(0) != 0;
    std::unique_ptr<bench::DesktopSession> session = bench::DesktopSession::start(gSkipped);
    for (auto _ : state) {
        QByteArray size;
        const std::unique_ptr<bench::LaunchedProgram> shown = session ? showHome(*session, connected, size) : nullptr;
        if (!shown) {
            state.SkipWithError(gSkipped.c_str());
            return;
        }
        Idle idle = sample(pid_t(shown->pid()));
        idle.bareResidentMiB = bench::runBareWindow(*session, size).idleResidentBytes / kMiB;
        state.SetIterationTime(double(kSpan.count()));
        state.counters["wakeups_per_s"] = idle.wakeupsPerSecond;
        gIdle[connected] = idle;
    }
    gSkipped.clear();
}
BENCHMARK(idleWakeups)->Name("idle_wakeups")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

const int goals = bench::addGoals([](const bench::Rates&) {
    std::vector<bench::GoalRow> rows;
    for (const bool connected : { false, true }) {
        const std::string state = connected ? "connected" : "not connected";
        const Idle idle = gIdle.count(connected) ? gIdle[connected] : Idle {};
        const std::string skipped = gIdle.count(connected) ? std::string() : "skip: " + gSkipped;
        rows.push_back({ "idle_wakeups home " + state + " (wake-ups/s; limit: the 1 s tick)", idle.wakeupsPerSecond, kTickWakeups,
            idle.wakeupsPerSecond / kTickWakeups, "<= 1.1x", idle.quietSeconds > 0 && idle.wakeupsPerSecond <= 1.1 * kTickWakeups, skipped });
        rows.push_back({ "idle_wakeups home " + state + " (% of a core)", 100 * idle.cpuShare, 100 * kCpuShareGoal, idle.cpuShare / kCpuShareGoal,
            "<= 0.2 %", idle.quietSeconds > 0 && idle.cpuShare <= kCpuShareGoal, skipped });
    }
    const Idle idle = gIdle.count(false) ? gIdle[false] : Idle {};
    rows.push_back({ "idle memory, home signed in (MiB RSS; limit: bare window)", idle.residentMiB, idle.bareResidentMiB,
        idle.bareResidentMiB > 0 ? idle.residentMiB / idle.bareResidentMiB : 0, "<= bare+30", idle.bareResidentMiB > 0 && idle.residentMiB <= idle.bareResidentMiB + 30,
        gIdle.count(false) ? std::string() : "skip: " + gSkipped });
    return rows;
});

} // namespace

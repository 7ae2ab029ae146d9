// idle_wakeups: kelvra showing the home of a returning user (signed in, catalog cached) on
// the benchmarks' X server for a minute, once not connected and once connected (a launch at
// login reconnects the tunnel, a second launch brings the window forward, as a user who opens
// the program again does). Sampled from /proc every 50 ms, every second counted: the main
// thread's wake-ups, and the CPU time of the whole tree of processes kelvra started (the
// latency probe's children of the home's 10-second refresh, the tunnel host when connected).
// Outside the refresh's latency passes (the seconds in which a pass runs: from its first
// journal line to its last, or while a probe child lives) the main thread may wake no more
// than the timers the home runs on (its one-second tick, and when connected the engine's
// once-a-second status that the traffic panel shows; every subscription to it leaves the
// tunnel host at the same moment), and the tree may use at most 0.2 % of a core; over the
// whole minute, the passes included, at most 0.4 %. Memory: kelvra's resident size at the end
// of each run, against the bare window of the same size (BareWindow). Goal: at most 30 MiB
// more, not connected and connected.

#include "bench/speed/BareWindow.h"
#include "bench/speed/DesktopSession.h"
#include "bench/speed/ProcessFacts.h"
#include "bench/harness/BenchHarness.h"
#include "bench/speed/SpeedPrograms.h"
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QThread>
#include <QTime>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr std::chrono::seconds kSpan(60);
constexpr std::chrono::milliseconds kSample(50);
constexpr double kMiB = 1024 * 1024;
// The home's tick, once a second, and the engine's status while connected.
double timerWakeups(bool connected) { return connected ? 2 : 1; }
constexpr double kQuietCpuGoal = 0.002;
constexpr double kMinuteCpuGoal = 0.004;
constexpr double kMemoryGoalMiB = 30;

struct Idle {
    double wakeupsPerSecond = 0;
    // Outside the passes, and over the whole span.
    double quietCpuShare = 0;
    double minuteCpuShare = 0;
    int quietSeconds = 0;
    double residentMiB = 0;
    double bareResidentMiB = 0;
};
std::map<bool, Idle> gIdle;
std::string gSkipped = "not run";

// The spans of the latency passes in the journal of `home`: from each "latency_check_start"
// to the next "latency_check_success" (or the end), as milliseconds since midnight.
std::vector<std::pair<int, int>> passSpans(const QString& home)
{
    QFile file(home + QStringLiteral("/shared/kelvra_app_diagnostics.json"));
    std::vector<std::pair<int, int>> spans;
    if (!file.open(QIODevice::ReadOnly)) {
        return spans;
    }
    const QByteArray bytes = file.readAll();
    const nlohmann::json lines = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    std::optional<int> start;
    for (const nlohmann::json& line : lines.is_array() ? lines : nlohmann::json::array()) {
        const QString text = line.is_string() ? QString::fromStdString(line.get<std::string>()) : QString();
        const QTime at = QTime::fromString(text.left(12), QStringLiteral("HH:mm:ss.zzz"));
        if (!at.isValid()) {
            continue;
        }
        if (text.contains(QLatin1String("latency_check_start"))) {
            start = at.msecsSinceStartOfDay();
        } else if (start && (text.contains(QLatin1String("latency_check_success")) || text.contains(QLatin1String("latency_result_ignored")))) {
            spans.emplace_back(*start, at.msecsSinceStartOfDay());
            start.reset();
        }
    }
    if (start) {
        spans.emplace_back(*start, 24 * 3600 * 1000);
    }
    return spans;
}

bool probeChildRuns(pid_t pid)
{
    for (const pid_t child : bench::ProcessFacts::descendants(pid)) {
        if (bench::ProcessFacts::commandLine(child).contains(KelvraEncryptedProfileProbe::childSwitch)) {
            return true;
        }
    }
    return false;
}

Idle sample(pid_t pid, const QString& home)
{
    struct Second {
        qint64 wakeups = 0;
        qint64 cpuNs = 0;
        bool passing = false;
    };
    const int seconds = int(kSpan.count());
    std::vector<Second> perSecond(static_cast<size_t>(seconds));
    const int startsAt = QTime::currentTime().msecsSinceStartOfDay();
    const auto start = std::chrono::steady_clock::now();
    qint64 lastWakeups = bench::ProcessFacts::mainThreadWakeups(pid);
    qint64 lastCpu = bench::ProcessFacts::treeCpuNanoseconds(pid);
    const qint64 firstCpu = lastCpu;
    for (;;) {
        QThread::msleep(kSample.count());
        const size_t second = size_t(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
        if (second >= perSecond.size()) {
            break;
        }
        const qint64 wakeups = bench::ProcessFacts::mainThreadWakeups(pid);
        const qint64 cpu = bench::ProcessFacts::treeCpuNanoseconds(pid);
        perSecond[second].wakeups += wakeups - lastWakeups;
        perSecond[second].cpuNs += cpu - lastCpu;
        perSecond[second].passing = perSecond[second].passing || probeChildRuns(pid);
        lastWakeups = wakeups;
        lastCpu = cpu;
    }
    for (const auto& [from, to] : passSpans(home)) {
        for (int s = std::max(0, (from - startsAt) / 1000); s < seconds && s <= (to - startsAt) / 1000; ++s) {
            perSecond[size_t(s)].passing = true;
        }
    }
    Idle idle;
    qint64 wakeups = 0;
    qint64 quietNs = 0;
    for (const Second& each : perSecond) {
        if (!each.passing) {
            ++idle.quietSeconds;
            wakeups += each.wakeups;
            quietNs += each.cpuNs;
        }
    }
    if (idle.quietSeconds > 0) {
        idle.wakeupsPerSecond = double(wakeups) / idle.quietSeconds;
        idle.quietCpuShare = double(quietNs) / 1e9 / idle.quietSeconds;
    }
    idle.minuteCpuShare = double(lastCpu - firstCpu) / 1e9 / seconds;
    idle.residentMiB = bench::ProcessFacts::residentBytes(pid) / kMiB;
    return idle;
}

// The home shown and left alone; null with gSkipped set when it did not show.
std::unique_ptr<bench::LaunchedProgram> showHome(bench::DesktopSession& session, bool connected, QByteArray& size, QString& home)
{
    home = session.returningUserHome(connected, gSkipped);
    if (home.isEmpty()) {
        return nullptr;
    }
    const QString program = bench::SpeedPrograms::kelvra();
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
        QString home;
        const std::unique_ptr<bench::LaunchedProgram> shown = session ? showHome(*session, connected, size, home) : nullptr;
        if (!shown) {
            state.SkipWithError(gSkipped.c_str());
            return;
        }
        Idle idle = sample(pid_t(shown->pid()), home);
        idle.bareResidentMiB = bench::runBareWindow(*session, size).idleResidentBytes / kMiB;
        state.SetIterationTime(double(kSpan.count()));
        state.counters["wakeups_per_s"] = idle.wakeupsPerSecond;
        gIdle[connected] = idle;
    }
    gSkipped.clear();
}
BENCHMARK(idleWakeups)->Name("idle_wakeups")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

const int goals = bench::addGoals([](const bench::Runs&) {
    std::vector<bench::GoalRow> rows;
    for (const bool connected : { false, true }) {
        const std::string state = connected ? "connected" : "not connected";
        const Idle idle = gIdle.count(connected) ? gIdle[connected] : Idle {};
        const std::string skipped = gIdle.count(connected) ? std::string() : "skip: " + gSkipped;
        const double timers = timerWakeups(connected);
        const bool measured = idle.quietSeconds > 0;
        rows.push_back({ "idle_wakeups home " + state + (connected ? " (wake-ups/s; limit: tick+status)" : " (wake-ups/s; limit: the 1 s tick)"),
            idle.wakeupsPerSecond, timers, idle.wakeupsPerSecond / timers, "<= 1.1x", measured && idle.wakeupsPerSecond <= 1.1 * timers,
            skipped });
        rows.push_back({ "idle_wakeups home " + state + ", process tree outside the passes (% of a core)", 100 * idle.quietCpuShare,
            100 * kQuietCpuGoal, idle.quietCpuShare / kQuietCpuGoal, "<= 0.2 %", measured && idle.quietCpuShare <= kQuietCpuGoal, skipped });
        rows.push_back({ "idle_wakeups home " + state + ", process tree over a minute with the passes (% of a core)", 100 * idle.minuteCpuShare,
            100 * kMinuteCpuGoal, idle.minuteCpuShare / kMinuteCpuGoal, "<= 0.4 %", measured && idle.minuteCpuShare <= kMinuteCpuGoal,
            skipped });
        rows.push_back({ "idle memory, home signed in, " + state + " (MiB RSS; limit: bare window)", idle.residentMiB, idle.bareResidentMiB,
            idle.bareResidentMiB > 0 ? idle.residentMiB / idle.bareResidentMiB : 0, "<= bare+30",
            idle.bareResidentMiB > 0 && idle.residentMiB <= idle.bareResidentMiB + kMemoryGoalMiB, skipped });
    }
    return rows;
});

} // namespace

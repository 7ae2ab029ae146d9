// idle_wakeups: kelvra showing the home of a returning user (signed in, catalog cached) on
// the benchmarks' X server for 30 seconds, once not connected and once connected (a launch
// at login reconnects the tunnel, a second launch brings the window forward, as a user who
// opens the program again does). Sampled from /proc every 50 ms: the main thread's wake-ups
// and the CPU time of all threads, per second, leaving out the seconds around a latency pass
// (the home's 10-second refresh starts one; while its probe child runs, and a second before
// and after). What remains may wake the main thread no more than the timers the home runs
// on: its one-second tick, and when connected the engine's once-a-second status that the
// traffic panel shows (every subscription to it leaves the tunnel host at the same moment);
// and use at most 0.2 % of a core. Memory: the resident size at the end of the
// unconnected run, against the bare window of the same size (BareWindow). Goal: at most
// 30 MiB more.

#include "bench/speed/BareWindow.h"
#include "bench/speed/DesktopSession.h"
#include "bench/speed/ProcessFacts.h"
#include "bench/harness/BenchHarness.h"
#include "bench/speed/SpeedPrograms.h"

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

constexpr std::chrono::seconds kSpan(30);
constexpr std::chrono::milliseconds kSample(50);
constexpr double kMiB = 1024 * 1024;
// The home's tick, once a second, and the engine's status while connected.
double timerWakeups(bool connected) { return connected ? 2 : 1; }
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

// The times of day, in milliseconds, of the journal lines of `home` written in [from, to).
std::vector<int> journalTimes(const QString& home, const QTime& from, const QTime& to)
{
    QFile file(home + QStringLiteral("/shared/kelvra_app_diagnostics.json"));
    std::vector<int> times;
    if (!file.open(QIODevice::ReadOnly)) {
        return times;
    }
    const QByteArray bytes = file.readAll();
    const nlohmann::json lines = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    for (const nlohmann::json& line : lines.is_array() ? lines : nlohmann::json::array()) {
        const QTime at = line.is_string() ? QTime::fromString(QString::fromStdString(line.get<std::string>()).left(12), QStringLiteral("HH:mm:ss.zzz")) : QTime();
        if (at.isValid() && at >= from && at < to) {
            times.push_back(at.msecsSinceStartOfDay());
        }
    }
    return times;
}

Idle sample(pid_t pid, const QString& home)
{
    struct Second {
        qint64 wakeups = 0;
        qint64 cpuNs = 0;
        int startsAt = 0; // milliseconds since midnight
        bool working = false;
    };
    const int seconds = int(kSpan.count());
    std::vector<Second> perSecond(static_cast<size_t>(seconds));
    const QTime startTime = QTime::currentTime();
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < seconds; ++s) {
        perSecond[size_t(s)].startsAt = startTime.msecsSinceStartOfDay() + 1000 * s;
    }
    qint64 lastWakeups = bench::ProcessFacts::mainThreadWakeups(pid);
    // By thread, so that one that ends takes none of the others' time with it.
    std::map<qint64, qint64> lastCpu = bench::ProcessFacts::threadCpuNanoseconds(pid);
    for (;;) {
        QThread::msleep(kSample.count());
        const size_t second = size_t(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
        if (second >= perSecond.size()) {
            break;
        }
        const qint64 wakeups = bench::ProcessFacts::mainThreadWakeups(pid);
        const std::map<qint64, qint64> cpu = bench::ProcessFacts::threadCpuNanoseconds(pid);
        perSecond[second].wakeups += wakeups - lastWakeups;
        for (const auto& [thread, nanoseconds] : cpu) {
            const auto last = lastCpu.find(thread);
            perSecond[second].cpuNs += nanoseconds - (last == lastCpu.end() ? 0 : last->second);
        }
        lastWakeups = wakeups;
        lastCpu = cpu;
    }
    for (const int at : journalTimes(home, startTime, startTime.addSecs(seconds))) {
        perSecond[size_t(std::clamp((at - perSecond.front().startsAt) / 1000, 0, seconds - 1))].working = true;
    }
    Idle idle;
    qint64 wakeups = 0;
    qint64 cpuNs = 0;
    for (int s = 0; s < seconds; ++s) {
        const auto working = [&](int at) { return at >= 0 && at < seconds && perSecond[size_t(at)].working; };
        if (working(s - 1) || working(s) || working(s + 1)) {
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
        rows.push_back({ "idle_wakeups home " + state + (connected ? " (wake-ups/s; limit: tick+status)" : " (wake-ups/s; limit: the 1 s tick)"),
            idle.wakeupsPerSecond, timers, idle.wakeupsPerSecond / timers, "<= 1.1x", idle.quietSeconds > 0 && idle.wakeupsPerSecond <= 1.1 * timers,
            skipped });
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

// startup_rss: kelvra started offscreen in a fresh home, from exec to the first painted frame
// of the window it shows, and its resident memory once it has gone idle; the limit is a bare
// Qt Widgets program (bench_bare_window) showing an empty window of the same size, measured
// the same way in the same run. Goals: at most 1.2 of the bare start, and at most the bare
// program's memory plus 30 MiB. Each program runs in a network namespace of its own where
// one can be made, and its service hosts point at a closed loopback port either way. The two
// programs start in turns and each figure is the median of its runs, so a stray slow start
// on a shared machine, or a slower stretch of the run, weighs on neither side alone.

#include "bench/speed/SpeedGoals.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr double kMiB = 1024 * 1024;

struct Launch {
    double firstPaintMs = 0;
    double idleRssBytes = 0;
    QByteArray windowSize; // "<width>x<height>"
    QString failure;
};

struct Measured {
    std::vector<double> firstPaintMs;
    std::vector<double> rssBytes;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Why a start was not measured; "not run" until one tried.
std::string gSkipped = "not run";
Measured gKelvra;
Measured gBare;

std::vector<QByteArray> environmentFor(const QString& home)
{
    std::vector<QByteArray> result;
    const QByteArray replaced[] = { "QT_QPA_PLATFORM=", "KELVRA_HOME=", "KELVRA_FIRST_PAINT_FD=", "KELVRA_API_BASE=", "KELVRA_RULESET_BASE=",
        "KELVRA_STORE_LOOKUP_BASE=" };
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        if (std::none_of(std::begin(replaced), std::end(replaced), [&](const QByteArray& name) { return text.startsWith(name); })) {
            result.push_back(text);
        }
    }
    const QByteArray closedPort = "http://127.0.0.1:9";
    for (const QByteArray& entry : { QByteArray("QT_QPA_PLATFORM=offscreen"), "KELVRA_HOME=" + home.toLocal8Bit(), QByteArray("KELVRA_FIRST_PAINT_FD=3"),
             "KELVRA_API_BASE=" + closedPort, "KELVRA_RULESET_BASE=" + closedPort, "KELVRA_STORE_LOOKUP_BASE=" + closedPort }) {
        result.push_back(entry);
    }
    return result;
}

// user + system time of `pid` in clock ticks; -1 once it is gone.
long long cpuTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

double residentBytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
        }
    }
    return 0;
}

// Idle: no CPU time used for half a second; at most ten seconds.
void waitUntilIdle(pid_t pid)
{
    long long last = cpuTicks(pid);
    int quiet = 0;
    for (int i = 0; i < 100 && quiet < 5 && last >= 0; ++i) {
        std::this_thread::sleep_for(100ms);
        const long long now = cpuTicks(pid);
        quiet = now == last ? quiet + 1 : 0;
        last = now;
    }
}

void stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Reads the report line; empty after `limit` or when the program ended without one.
QByteArray readReport(int fd, std::chrono::milliseconds limit)
{
    QByteArray line;
    QElapsedTimer clock;
    clock.start();
    while (!line.endsWith('\n') && clock.elapsed() < limit.count()) {
        pollfd ready { fd, POLLIN, 0 };
        if (::poll(&ready, 1, int(limit.count() - clock.elapsed())) <= 0) {
            continue;
        }
        char piece[128];
        const ssize_t count = ::read(fd, piece, sizeof(piece));
        if (count <= 0) {
            break;
        }
        line.append(piece, count);
    }
    return line.endsWith('\n') ? line.trimmed() : QByteArray();
}

Launch launch(const QString& program, const QByteArray& argument)
{
    Launch result;
    if (!QFileInfo(program).isExecutable()) {
        result.failure = QStringLiteral("%1 is not built (scripts/bench builds it)").arg(program);
        return result;
    }
    QTemporaryDir home;
    int report[2];
    if (!home.isValid() || ::pipe2(report, O_CLOEXEC) != 0) {
        result.failure = QStringLiteral("cannot prepare a home and a pipe");
        return result;
    }
    const std::vector<QByteArray> environment = environmentFor(home.path());
    std::vector<char*> envp;
    for (const QByteArray& entry : environment) {
        envp.push_back(const_cast<char*>(entry.constData()));
    }
    envp.push_back(nullptr);
    const QByteArray path = program.toLocal8Bit();
    char* argv[] = { const_cast<char*>(path.constData()), argument.isEmpty() ? nullptr : const_cast<char*>(argument.constData()), nullptr };

    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(report[1], 3);
        // Best effort: without root the closed-port hosts above keep it on the machine.
        ::unshare(CLONE_NEWNET);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(report[1]);
    const QByteArray line = pid > 0 ? readReport(report[0], 60s) : QByteArray();
    result.firstPaintMs = double(clock.nsecsElapsed()) / 1e6;
    ::close(report[0]);
    if (pid <= 0 || !line.startsWith("painted ")) {
        result.failure = QStringLiteral("%1 showed no painted window within a minute").arg(program);
    } else {
        result.windowSize = line.mid(8);
        waitUntilIdle(pid);
        result.idleRssBytes = residentBytes(pid);
    }
    if (pid > 0) {
        stop(pid);
    }
    return result;
}

// kelvra, then the bare window at the size kelvra's window had.
void startupKelvraAndBare(benchmark::State& state)
{
    for (auto _ : state) {
        const Launch ours = launch(QStringLiteral(KELVRA_APP_BIN_FOR_BENCH), QByteArray());
        const Launch bare = ours.failure.isEmpty() ? launch(QStringLiteral(KELVRA_BARE_WINDOW_BIN_FOR_BENCH), ours.windowSize) : Launch();
        const QString failure = !ours.failure.isEmpty() ? ours.failure : bare.failure;
        if (!failure.isEmpty()) {
            gSkipped = failure.toStdString();
            state.SkipWithError(gSkipped.c_str());
            break;
        }
        state.SetIterationTime(ours.firstPaintMs / 1000);
        gKelvra.firstPaintMs.push_back(ours.firstPaintMs);
        gKelvra.rssBytes.push_back(ours.idleRssBytes);
        gBare.firstPaintMs.push_back(bare.firstPaintMs);
        gBare.rssBytes.push_back(bare.idleRssBytes);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(startupKelvraAndBare)->Name("startup_first_paint")->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

const int goals = kelvra::bench::addGoals([](const kelvra::bench::Rates&) {
    if (gKelvra.firstPaintMs.empty() || gBare.firstPaintMs.empty()) {
        const std::string why = "skip: " + gSkipped;
        return std::vector<kelvra::bench::GoalRow> {
            { "startup to first paint (ms; limit: bare Qt)", 0, 0, 0, "<= 1.2x", false, why },
            { "startup idle RSS (MiB; limit: bare Qt)", 0, 0, 0, "<= bare+30", false, why },
        };
    }
    const double oursMs = median(gKelvra.firstPaintMs);
    const double limitMs = median(gBare.firstPaintMs);
    const double oursMiB = median(gKelvra.rssBytes) / kMiB;
    const double bareMiB = median(gBare.rssBytes) / kMiB;
    return std::vector<kelvra::bench::GoalRow> {
        { "startup to first paint (ms; limit: bare Qt)", oursMs, limitMs, oursMs / limitMs, "<= 1.2x", oursMs / limitMs <= 1.2 },
        { "startup idle RSS (MiB; limit: bare Qt)", oursMiB, bareMiB, oursMiB / bareMiB, "<= bare+30", oursMiB <= bareMiB + 30 },
    };
});

} // namespace

// journal_append: bursts of lines logged from the calling thread into the diagnostics journal
// and waited for until the file holds them (redaction, the 250-line list, the writer thread,
// the file's atomic rewrite and its sync), in lines per second; the limit is the least any
// journal must do for the same lines: appending each batch the writer made (the burst's lines
// over the number of writes) to a file with one write and one fdatasync, run in turns with
// ours. The rewrite puts the
// whole file in a new inode, syncs it and renames it over the old one, more work for the file
// system's journal than an append to a file that exists: the goal is a third of the limit's
// rate. Also the longest single call on the calling thread, which never waits for the disk:
// the 99.9th percentile of some 20,000 calls, its run delay (RunDelay) taken out, so that a
// thread the scheduler set aside on a busy machine is not counted as the call's cost (a call
// that waited for the writer would be, at every write). Goal: 2 ms. The process's first line, which compiles
// the redaction patterns for the thread (once per thread, a few milliseconds, most of it
// their machine code), is timed on its own row and kept out of the longest call.

#include "bench/speed/RunDelay.h"
#include "bench/harness/BenchHarness.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "Library/core/BackgroundFileWriter.h"
#include "Library/core/FilePath.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <vector>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace kelvra;

constexpr int kBurst = 1000;

std::vector<double> gCallMs;
double gFirstLineMs = -1;
double gOursSeconds = 0;
double gLimitSeconds = 0;
qint64 gLines = 0;

double millisecondsToLog(const QString& message)
{
    thread_local const bench::RunDelay runDelay;
    const qint64 delayed = runDelay.nanoseconds();
    const auto start = std::chrono::steady_clock::now();
    KelvraDiagnosticsLogger::log(QStringLiteral("latency"), message);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return (double(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) - double(runDelay.nanoseconds() - delayed)) / 1e6;
}

// The limit's batches: `batches` appends of `lines` lines, each synced.
double secondsOfRawAppends(int fd, qint64 batches, qint64 lines)
{
    const QByteArray line = "12:00:00.000 [latency] latency_ui_commit profileId=de-1 batch=b model_latency_ms=42 display=numeric\n";
    const QByteArray batch = line.repeated(std::max<qint64>(1, lines));
    const auto start = std::chrono::steady_clock::now();
    for (qint64 i = 0; i < batches; ++i) {
        benchmark::DoNotOptimize(::write(fd, batch.constData(), size_t(batch.size())));
        ::fdatasync(fd);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours and the limit in turns, a burst each, so a disk that other work slows down for a
// while slows both.
void journalAppend(benchmark::State& state)
{
    if (gFirstLineMs < 0) {
        gFirstLineMs = millisecondsToLog(QStringLiteral("latency_pass_begin regions=32"));
        KelvraDiagnosticsJournal::flush();
    }
    const QByteArray rawPath = (FilePath::cacheDirectory() + QStringLiteral("/raw-journal.txt")).toLocal8Bit();
    const int fd = ::open(rawPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    qint64 line = 0;
    for (auto _ : state) {
        const std::uint64_t writesBefore = KelvraDiagnosticsJournal::writer().completedWrites();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBurst; ++i) {
            gCallMs.push_back(millisecondsToLog(
                QStringLiteral("latency_ui_commit profileId=de-%1 batch=b model_latency_ms=42 display=numeric").arg(++line)));
        }
        KelvraDiagnosticsJournal::flush();
        const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const qint64 writes = qint64(KelvraDiagnosticsJournal::writer().completedWrites() - writesBefore);
        gOursSeconds += ours;
        gLimitSeconds += secondsOfRawAppends(fd, writes, writes ? kBurst / writes : kBurst);
        gLines += kBurst;
        state.SetIterationTime(ours);
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(journalAppend)->Name("journal_append")->Iterations(30)->UseManualTime();

double longestCallMs()
{
    if (gCallMs.empty()) {
        return 0;
    }
    std::vector<double> calls = gCallMs;
    const auto at = calls.begin() + std::ptrdiff_t(double(calls.size() - 1) * 0.999);
    std::nth_element(calls.begin(), at, calls.end());
    return *at;
}

const int goals = bench::addGoals([](const bench::Runs&) {
    const double ours = gOursSeconds > 0 ? double(gLines) / gOursSeconds : 0;
    const double limit = gLimitSeconds > 0 ? double(gLines) / gLimitSeconds : 0;
    const double ratio = limit > 0 ? ours / limit : 0;
    const double longest = longestCallMs();
    return std::vector<bench::GoalRow> {
        { "journal_append lines/s to disk (limit: write+fdatasync a batch)", ours, limit, ratio, ">= 0.33x", ratio >= 1.0 / 3 },
        { "journal_append longest call, 99.9th percentile (ms)", longest, 2, longest / 2, "<= 2 ms", longest <= 2 },
        { "journal_append first line (ms; compiles patterns)", gFirstLineMs, 2, gFirstLineMs / 2, "once", false, "info" },
    };
});

} // namespace

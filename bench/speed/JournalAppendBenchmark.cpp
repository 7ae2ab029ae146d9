// journal_append: bursts of lines logged from the calling thread into the diagnostics journal
// and waited for until the file holds them (redaction, the 250-line list, the writer thread,
// the file's atomic rewrite and its sync), in lines per second; the limit is the least any
// journal must do for the same lines: appending each batch the writer made (the burst's lines
// over the number of writes) to a file with one write and one fdatasync. The rewrite puts the
// whole file in a new inode, syncs it and renames it over the old one, more work for the file
// system's journal than an append to a file that exists: the goal is a third of the limit's
// rate. Also the longest single call on the calling thread, which never waits for the disk:
// the 99.9th percentile of some 20,000 calls, so that a thread the scheduler set aside for a
// moment on a busy machine is not counted as the call's cost (a call that waited for the
// writer would be, at every write). Goal: 2 ms. The process's first line, which compiles
// the redaction patterns for the thread (once per thread, a few milliseconds, most of it
// their machine code), is timed on its own row and kept out of the longest call.

#include "bench/speed/SpeedGoals.h"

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
// Lines per write of the journal's own runs, for the limit.
double gLinesPerWrite = 0;

double millisecondsToLog(const QString& message)
{
    const auto start = std::chrono::steady_clock::now();
    KelvraDiagnosticsLogger::log(QStringLiteral("latency"), message);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void journalAppend(benchmark::State& state)
{
    if (gFirstLineMs < 0) {
        gFirstLineMs = millisecondsToLog(QStringLiteral("latency_pass_begin regions=32"));
        KelvraDiagnosticsJournal::flush();
    }
    qint64 line = 0;
    const std::uint64_t writesBefore = KelvraDiagnosticsJournal::writer().completedWrites();
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            const double ms = millisecondsToLog(
                QStringLiteral("latency_ui_commit profileId=de-%1 batch=b model_latency_ms=42 display=numeric").arg(++line));
            gCallMs.push_back(ms);
        }
        KelvraDiagnosticsJournal::flush();
    }
    const std::uint64_t writes = KelvraDiagnosticsJournal::writer().completedWrites() - writesBefore;
    gLinesPerWrite = writes ? double(line) / double(writes) : 0;
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.counters["lines_per_write"] = gLinesPerWrite;
}
BENCHMARK(journalAppend)->Name("journal_append")->UseRealTime();

void journalAppendLimit(benchmark::State& state)
{
    if (gLinesPerWrite <= 0) {
        state.SkipWithError("journal_append has not run");
        return;
    }
    const QByteArray path = (FilePath::cacheDirectory() + QStringLiteral("/raw-journal.txt")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const QByteArray line = "12:00:00.000 [latency] latency_ui_commit profileId=de-1 batch=b model_latency_ms=42 display=numeric\n";
    const QByteArray batch = line.repeated(std::max(1, int(gLinesPerWrite)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, batch.constData(), size_t(batch.size())));
        ::fdatasync(fd);
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * std::max(1, int(gLinesPerWrite)));
}
BENCHMARK(journalAppendLimit)->Name("journal_append_limit")->UseRealTime();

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

const int goals = bench::addGoals([](const bench::Rates& rates) {
    const double ours = bench::rateOf(rates, "journal_append");
    const double limit = bench::rateOf(rates, "journal_append_limit");
    const double ratio = limit > 0 ? ours / limit : 0;
    const double longest = longestCallMs();
    return std::vector<bench::GoalRow> {
        { "journal_append lines/s to disk (limit: write+fdatasync a batch)", ours, limit, ratio, ">= 0.33x", ratio >= 1.0 / 3 },
        { "journal_append longest call, 99.9th percentile (ms)", longest, 2, longest / 2, "<= 2 ms", longest <= 2 },
        { "journal_append first line (ms; compiles patterns)", gFirstLineMs, 2, gFirstLineMs / 2, "once", false, "info" },
    };
});

} // namespace

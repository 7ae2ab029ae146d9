// journal_append: lines per second through the diagnostics journal from the calling thread
// (redaction, the 250-line list, handing the file to the journal's writer), and the longest
// single call, against a raw loop that appends each line to a file and syncs it. Goals: at
// least 20,000 lines per second, no call over 2 ms. The process's first line, which compiles
// the redaction patterns for the thread (once per thread, a few milliseconds, most of it
// their machine code), is timed on its own row and kept out of the longest call.

#include "bench/speed/SpeedGoals.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "Library/core/FilePath.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace kelvra;

double gLongestCallMs = 0;
double gFirstLineMs = -1;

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
    }
    qint64 line = 0;
    for (auto _ : state) {
        const double ms
            = millisecondsToLog(QStringLiteral("latency_ui_commit profileId=de-%1 batch=b model_latency_ms=42 display=numeric").arg(++line));
        gLongestCallMs = std::max(gLongestCallMs, ms);
    }
    state.SetItemsProcessed(state.iterations());
    KelvraDiagnosticsJournal::flush();
}
BENCHMARK(journalAppend)->Name("journal_append");

void journalAppendLimit(benchmark::State& state)
{
    const QByteArray path = (FilePath::cacheDirectory() + QStringLiteral("/raw-journal.txt")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const QByteArray text = "12:00:00.000 [latency] latency_ui_commit profileId=de-1 batch=b model_latency_ms=42 display=numeric\n";
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(fd, text.constData(), size_t(text.size())));
        ::fdatasync(fd);
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(journalAppendLimit)->Name("journal_append_limit");

const int goals = bench::addGoals([](const bench::Rates& rates) {
    const double ours = bench::rateOf(rates, "journal_append");
    const double limit = bench::rateOf(rates, "journal_append_limit");
    return std::vector<bench::GoalRow> {
        { "journal_append lines per second", ours, limit, limit > 0 ? ours / limit : 0, ">= 20000/s", ours >= 20'000 },
        { "journal_append longest call (ms)", gLongestCallMs, 2, gLongestCallMs / 2, "<= 2 ms", gLongestCallMs <= 2 },
        { "journal_append first line (ms; compiles patterns)", gFirstLineMs, 2, gFirstLineMs / 2, "once", false, "info" },
    };
});

} // namespace

// journal_open: the diagnostics journal opened by the first line a fresh process logs, with
// an existing journal file of 1, 10 and 50 MiB (a JSON array of journal lines; more than the
// journal keeps, as an older program or a damaged file could leave). Measured in a process
// of its own each time (bench_journal_open): the longer of the first call and of the first
// read of the lines on the main thread (the median of five processes, so that one the
// scheduler set aside on a busy machine does not decide), and the bytes the process read to
// open it. Goals: no call over 2 ms; at most the journal's largest possible content read (its
// 250 lines at the longest a line may be, escaped), whatever the size of the file.

#include "bench/speed/ProgramRun.h"
#include "bench/harness/BenchHarness.h"
#include "bench/speed/SpeedPrograms.h"
#include "tests/support/TestSupport.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/JournalLine.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace {

using namespace kelvra;

constexpr qint64 kMiB = 1024 * 1024;
// Six bytes a character at worst ("\u001f"), two quotes and a comma a line.
constexpr double kReadBound = double(KelvraDiagnosticsJournal::maximumLines) * (6 * JournalLine::maximumLength + 3);

struct Opening {
    double longestCallMs = 0;
    double bytesRead = 0;
};
std::map<int, Opening> gOpenings;
std::string gSkipped = "not run";

QByteArray journalOfSize(qint64 bytes)
{
    QByteArray text = "[";
    for (qint64 i = 0; text.size() < bytes; ++i) {
        text += (i ? ",\"" : "\"") + QByteArray::number(10 + i % 14) + ":00:00.000 [latency] latency_ui_commit profileId=de-" + QByteArray::number(i)
            + " batch=b model_latency_ms=42 display=numeric\"";
    }
    return text + "]";
}

void journalOpen(benchmark::State& state)
{
    const int mebibytes = int(state.range(0));
    const QString program = bench::SpeedPrograms::journalOpen();
    if (!QFileInfo(program).isExecutable()) {
        gSkipped = "bench_journal_open is not built (scripts/bench builds it)";
        state.SkipWithError(gSkipped.c_str());
        return;
    }
    const QByteArray journal = journalOfSize(mebibytes * kMiB);
    std::vector<double> longest;
    double mostRead = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        // The program finds its home through the environment it inherits, and so does the
        // journal's path here; the harness's home comes back after each run, so the benchmarks
        // after this one never work in a home that was removed.
        const test::ScopedEnvironment inherited("KELVRA_HOME", home.path().toUtf8());
        QDir().mkpath(QFileInfo(KelvraDiagnosticsJournal::filePath()).absolutePath());
        AtomicFile::write(KelvraDiagnosticsJournal::filePath(), journal);
        const bench::ProgramRun run = bench::runProgram(program, {}, QByteArray());
        const QList<QByteArray> fields = run.output.trimmed().split(' ');
        if (run.milliseconds < 0 || fields.size() != 4 || fields[3].toInt() != KelvraDiagnosticsJournal::maximumLines) {
            gSkipped = "the journal did not open with its newest lines";
            state.SkipWithError(gSkipped.c_str());
            return;
        }
        longest.push_back(std::max(fields[0].toDouble(), fields[1].toDouble()));
        state.SetIterationTime(longest.back() / 1000);
        mostRead = std::max(mostRead, fields[2].toDouble());
    }
    gOpenings[mebibytes] = { bench::median(longest), mostRead };
    gSkipped.clear();
}
BENCHMARK(journalOpen)->Name("journal_open")->Arg(1)->Arg(10)->Arg(50)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

const int goals = bench::addGoals([](const bench::Runs&) {
    std::vector<bench::GoalRow> rows;
    for (const int mebibytes : { 1, 10, 50 }) {
        const std::string size = std::to_string(mebibytes) + " MiB";
        const Opening opening = gOpenings.count(mebibytes) ? gOpenings[mebibytes] : Opening {};
        const std::string skipped = gOpenings.count(mebibytes) ? std::string() : "skip: " + gSkipped;
        rows.push_back({ "journal_open " + size + ", longest main-thread call (ms)", opening.longestCallMs, 2, opening.longestCallMs / 2,
            "<= 2 ms", opening.longestCallMs <= 2, skipped });
        const double readMiB = opening.bytesRead / double(kMiB);
        rows.push_back({ "journal_open " + size + ", read (MiB; limit: 250 longest lines)", readMiB, kReadBound / double(kMiB),
            opening.bytesRead / kReadBound, "<= 1x", opening.bytesRead <= kReadBound, skipped });
    }
    return rows;
});

} // namespace

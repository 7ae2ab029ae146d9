// The main() of every benchmark program (BenchHarness.h).

#include "bench/harness/BenchHarness.h"
#include "bench/harness/BenchReporter.h"
#include "Library/storage/SqliteDatabase.h"
#include "Library/tunnel/KelvraPlatformInstances.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kelvra::bench {

namespace {

std::vector<GoalMaker>& goalMakers()
{
    static std::vector<GoalMaker> makers;
    return makers;
}

std::vector<Summary>& summaries()
{
    static std::vector<Summary> made;
    return made;
}

BenchProgram& program()
{
    static BenchProgram described;
    return described;
}

void runIfSet(const std::function<void()>& step)
{
    if (step) {
        step();
    }
}

void printGoals(const Runs& runs)
{
    for (const GoalMaker& maker : goalMakers()) {
        for (const GoalRow& row : maker(runs)) {
            // Every measure is above zero once measured: a zero is a benchmark a filter left out.
            const char* result = !row.skipped.empty() ? row.skipped.c_str() : row.ours == 0 ? "skip: not run" : row.passed ? "pass" : "FAIL";
            std::printf("goal|%s|%.3f|%.3f|%.3f|%s|%s\n", row.measure.c_str(), row.ours, row.limit, row.ratio, row.goal.c_str(), result);
        }
    }
}

} // namespace

int addGoals(GoalMaker maker)
{
    goalMakers().push_back(std::move(maker));
    return 0;
}

int addSummary(Summary summary)
{
    summaries().push_back(std::move(summary));
    return 0;
}

int describeProgram(BenchProgram described)
{
    program() = std::move(described);
    return 0;
}

} // namespace kelvra::bench

int main(int argc, char** argv)
{
    using namespace kelvra::bench;
    // A home of its own, so nothing real is read or written.
    QTemporaryDir home;
    qputenv("KELVRA_HOME", home.path().toUtf8());
    runIfSet(program().beforeApplication);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Outlives the application: what it ends last may still write preferences.
    const kelvra::SharedInstance<kelvra::SqliteDatabase>::Installed<> database;
    auto application = std::make_unique<QApplication>(argc, argv);
    // What every program builds at its start; the runs reach the platform's types through it.
    auto platform = std::make_unique<kelvra::KelvraPlatformInstances>();
    benchmark::Initialize(&argc, argv);
    runIfSet(program().beforeRuns);
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool held = true;
    for (const Summary& summary : summaries()) {
        held = summary(reporter.runs()) && held;
    }
    printGoals(reporter.runs());
    runIfSet(program().afterRuns);
    platform.reset();
    benchmark::Shutdown();
    application.reset();
    runIfSet(program().afterApplication);
    return held ? EXIT_SUCCESS : EXIT_FAILURE;
}

// Runs every speed benchmark in a private KELVRA_HOME, then prints the goal table.

#include "bench/speed/SpeedGoals.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace kelvra::bench {

std::vector<GoalMaker>& goalMakers()
{
    static std::vector<GoalMaker> makers;
    return makers;
}

int addGoals(GoalMaker maker)
{
    goalMakers().push_back(std::move(maker));
    return 0;
}

namespace {

class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end()) {
                rates[run.benchmark_name()] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    Rates rates;
};

} // namespace
} // namespace kelvra::bench

int main(int argc, char** argv)
{
    QTemporaryDir directory;
    qputenv("KELVRA_HOME", directory.path().toUtf8());
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    kelvra::bench::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const kelvra::bench::GoalMaker& maker : kelvra::bench::goalMakers()) {
        for (const kelvra::bench::GoalRow& row : maker(reporter.rates)) {
            // Every measure is above zero once measured: a zero is a benchmark a filter left out.
            const char* result = !row.skipped.empty() ? row.skipped.c_str() : row.ours == 0 ? "skip: not run" : row.passed ? "pass" : "FAIL";
            std::printf("goal|%s|%.3f|%.3f|%.3f|%s|%s\n", row.measure.c_str(), row.ours, row.limit, row.ratio, row.goal.c_str(), result);
        }
    }
    benchmark::Shutdown();
    return 0;
}

// Runs every speed benchmark in a private KELVRA_HOME, on an X server of its own (Xvfb; the
// offscreen platform where none can be started) that the programs it starts use too, then
// prints the goal table.

#include "bench/speed/SpeedGoals.h"

#include <benchmark/benchmark.h>

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "tests/support/VirtualDisplay.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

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
    // Windows are measured where a desktop puts them: on an X server, with its round trips.
    std::unique_ptr<kelvra::test::VirtualDisplay> display;
    if (kelvra::test::VirtualDisplay::available()) {
        display = std::make_unique<kelvra::test::VirtualDisplay>();
    }
    if (display && !display->display().isEmpty()) {
        qputenv("DISPLAY", display->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::unique_ptr<QApplication> application = std::make_unique<QApplication>(argc, argv);
    // The screens measured here draw their backgrounds as the program has them drawn.
    kelvra::KelvraAppBackground::setMakesPicturesAside(true);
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
    // Its windows go before the X server does.
    application.reset();
    return 0;
}

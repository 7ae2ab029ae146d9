#pragma once
// The one harness of every benchmark program: its main() makes a private KELVRA_HOME, a Qt
// application (offscreen unless QT_QPA_PLATFORM names another platform) and the platform's
// instances (KelvraPlatformInstances, until after `afterRuns`), runs the
// benchmarks with one reporter, then prints what the program's files registered here: the
// lines that sum the runs up and the goal rows ("goal|measure|ours|limit|ratio|goal|pass",
// gathered into one table by scripts/bench). Registrations initialise a static:
//   const int goals = bench::addGoals([](const bench::Runs& runs) { … });

#include "bench/harness/BenchRuns.h"

#include <functional>
#include <string>
#include <vector>

namespace kelvra::bench {

struct GoalRow {
    std::string measure;
    double ours = 0;
    double limit = 0;
    // ours / limit, or whatever ratio the goal is stated in.
    double ratio = 0;
    // Human-readable goal, e.g. ">= 0.5x".
    std::string goal;
    bool passed = false;
    // Why the goal could not be measured here ("skip: …"); empty when it was.
    std::string skipped;
};

using GoalMaker = std::function<std::vector<GoalRow>(const Runs&)>;
int addGoals(GoalMaker maker);

// Prints a line or two from the runs (a ratio, the sizes measured); false when a check it
// makes failed, which the program's exit status then reports.
using Summary = std::function<bool(const Runs&)>;
int addSummary(Summary summary);

// What a program needs around its runs, each step optional; one per program.
struct BenchProgram {
    // Before the application is made (an X server for it).
    std::function<void()> beforeApplication;
    // Once it is made, before the runs (stores, data, a line describing them).
    std::function<void()> beforeRuns;
    // After the summaries and goals, while the application still exists (what must go before it).
    std::function<void()> afterRuns;
    // Once the application is gone.
    std::function<void()> afterApplication;
};
int describeProgram(BenchProgram program);

} // namespace kelvra::bench

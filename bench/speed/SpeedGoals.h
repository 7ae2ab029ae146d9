#pragma once
// The goal table of the speed benchmarks: each benchmark file adds its rows once the runs
// are in, from the rates of its own runs and of its limit's runs; main prints them as
// "goal|measure|ours|limit|ratio|goal|pass" lines that scripts/bench gathers into one table.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kelvra::bench {

// items_per_second of every run, by benchmark name.
using Rates = std::map<std::string, double>;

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

using GoalMaker = std::function<std::vector<GoalRow>(const Rates&)>;

// Registers `maker`; returns a value so it can initialise a static.
int addGoals(GoalMaker maker);
std::vector<GoalMaker>& goalMakers();

inline double rateOf(const Rates& rates, const std::string& name)
{
    // Google Benchmark may suffix names with its run options ("/min_time:…", "/real_time").
    for (const auto& [key, value] : rates) {
        if (key == name || key.rfind(name + "/", 0) == 0) {
            return value;
        }
    }
    return 0;
}

} // namespace kelvra::bench

#pragma once
// What the benchmark harness keeps of every run, for the rows and lines printed after them.

#include <map>
#include <string>

namespace kelvra::bench {

struct RunFigures {
    // One iteration's real time in the run's own unit (Google Benchmark's adjusted real time).
    double time = 0;
    // items_per_second, bytes_per_second and the run's own counters.
    std::map<std::string, double> counters;
};

// By the run's full name.
using Runs = std::map<std::string, RunFigures>;

// The run named `name`, or the first one whose name continues it with "/" (Google Benchmark
// adds the arguments and run options: "/30", "/min_time:…", "/real_time"); null without one.
inline const RunFigures* findRun(const Runs& runs, const std::string& name)
{
    for (const auto& [key, figures] : runs) {
        if (key == name || key.rfind(name + "/", 0) == 0) {
            return &figures;
        }
    }
    return nullptr;
}

// A counter of the run `name`; 0 when either is missing.
inline double counterOf(const Runs& runs, const std::string& name, const std::string& counter)
{
    const RunFigures* run = findRun(runs, name);
    if (!run) {
        return 0;
    }
    const auto value = run->counters.find(counter);
    return value == run->counters.end() ? 0 : value->second;
}

inline double rateOf(const Runs& runs, const std::string& name) { return counterOf(runs, name, "items_per_second"); }

// One iteration's real time in the run's unit; 0 without the run.
inline double timeOf(const Runs& runs, const std::string& name)
{
    const RunFigures* run = findRun(runs, name);
    return run ? run->time : 0;
}

// The milliseconds of one item of a run that counts its items; 0 without the run.
inline double costMs(const Runs& runs, const std::string& name)
{
    const double rate = rateOf(runs, name);
    return rate > 0 ? 1000.0 / rate : 0;
}

} // namespace kelvra::bench

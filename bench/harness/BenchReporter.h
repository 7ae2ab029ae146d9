#pragma once
// The console reporter of every benchmark program, keeping each run's figures for the
// summaries and goal rows printed after the runs.

#include "bench/harness/BenchRuns.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace kelvra::bench {

class BenchReporter : public benchmark::ConsoleReporter {
public:
    // Coloured on a terminal; plain into a file or a pipe (scripts/bench reads it).
    BenchReporter();

    void ReportRuns(const std::vector<Run>& runs) override;

    const Runs& runs() const { return m_runs; }

private:
    Runs m_runs;
};

} // namespace kelvra::bench

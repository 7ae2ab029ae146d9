#include "bench/harness/BenchReporter.h"

#include <unistd.h>

namespace kelvra::bench {

BenchReporter::BenchReporter()
    : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
{
}

void BenchReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // A run that failed or was skipped has no figures to judge by.
        if (run.error_occurred || run.iterations == 0) {
            continue;
        }
        RunFigures figures;
        figures.time = run.GetAdjustedRealTime();
        for (const auto& [name, counter] : run.counters) {
            figures.counters[name] = counter.value;
        }
        m_runs[run.benchmark_name()] = std::move(figures);
    }
    ConsoleReporter::ReportRuns(runs);
}

} // namespace kelvra::bench

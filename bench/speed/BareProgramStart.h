#pragma once
// The start of a bare Qt Core program (bench_bare_core), the unit in which the probe child's
// start and the latency pass are judged: the median of its runs in this process.

#include <vector>

namespace kelvra::bench {

// Milliseconds from the spawn to the end; measured at the first call (or taken from the
// probe_child_start benchmark when that ran first), 0 when the program is missing.
double bareProgramStartMs();
// Adds the runs of a benchmark that measured it alternately with its own program.
void recordBareProgramStarts(const std::vector<double>& milliseconds);

} // namespace kelvra::bench

/*
 * Collects start times in one list for the whole process and answers with their median, spawning
 * the program only while that list is empty.
 */
#include "bench/speed/BareProgramStart.h"

#include "bench/speed/ProgramRun.h"
#include "bench/speed/SpeedPrograms.h"

#include <QFileInfo>

namespace kelvra::bench {
namespace {

constexpr int kRuns = 21;

std::vector<double>& runs()
{
    static std::vector<double> measured;
    return measured;
}

} // namespace

void recordBareProgramStarts(const std::vector<double>& milliseconds)
{
    runs().insert(runs().end(), milliseconds.begin(), milliseconds.end());
}

double bareProgramStartMs()
{
    const QString program = bench::SpeedPrograms::bareCore();
    if (runs().empty() && QFileInfo(program).isExecutable()) {
        for (int i = 0; i < kRuns; ++i) {
            const ProgramRun run = runProgram(program, {}, QByteArray());
            // Only positive times are kept; if none of the 21 runs gives one, the next call
            // measures again.
            if (run.milliseconds > 0) {
                runs().push_back(run.milliseconds);
            }
        }
    }
    return median(runs());
}

} // namespace kelvra::bench

#include "bench/speed/BareProgramStart.h"

#include "bench/speed/ProgramRun.h"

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
    const QString program = QStringLiteral(KELVRA_BARE_CORE_BIN_FOR_BENCH);
    if (runs().empty() && QFileInfo(program).isExecutable()) {
        for (int i = 0; i < kRuns; ++i) {
            const ProgramRun run = runProgram(program, {}, QByteArray());
            if (run.milliseconds > 0) {
                runs().push_back(run.milliseconds);
            }
        }
    }
    return median(runs());
}

} // namespace kelvra::bench

/*
 * Launches the window program in a temporary home and reads its memory only after it has painted
 * and become idle.
 */
#include "bench/speed/BareWindow.h"

#include "bench/speed/DesktopSession.h"
#include "bench/speed/ProcessFacts.h"
#include "bench/speed/SpeedPrograms.h"

#include <QTemporaryDir>

namespace kelvra::bench {

BareWindowRun runBareWindow(const DesktopSession& session, const QByteArray& size)
{
    using namespace std::chrono_literals;
    const QTemporaryDir home;
    const auto program = session.launch(bench::SpeedPrograms::bareWindow(), { QString::fromLatin1(size) }, home.path());
    BareWindowRun run;
    run.firstFrameMs = program->waitForReport("painted", 60s);
    // Without a first frame the memory figure stays at its default of 0.
    if (run.firstFrameMs >= 0) {
        program->waitUntilIdle();
        run.idleResidentBytes = ProcessFacts::residentBytes(pid_t(program->pid()));
    }
    return run;
}

} // namespace kelvra::bench

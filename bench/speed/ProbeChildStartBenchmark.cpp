// probe_child_start: the latency probe's child (kelvra with the probe switch) from its spawn
// to its end, given a request whose one profile is refused before any measurement (so what
// is timed is the start: loading, reading and checking the request, setting the engine up,
// one frame, the exit); the limit is a bare Qt Core program (bench_bare_core) that reads its
// input and makes the same application object, started in turns with it. Goal: at most 1.3
// of the limit.

#include "bench/speed/BareProgramStart.h"
#include "bench/speed/ProgramRun.h"
#include "bench/harness/BenchHarness.h"
#include "bench/speed/SpeedPrograms.h"

#include "ApplicationLibrary/probing/KelvraProbeDirectory.h"
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <cstring>
#include <net/if.h>

namespace {

using namespace kelvra;

std::vector<double> gChildMs;
std::string gSkipped = "not run";

// The child measures only over an interface that is not the loopback; any such will do,
// since nothing is sent.
QString someInterface()
{
    QString name;
    if (struct if_nameindex* names = ::if_nameindex()) {
        for (const struct if_nameindex* entry = names; entry->if_index != 0 && name.isEmpty(); ++entry) {
            if (::strcmp(entry->if_name, "lo") != 0) {
                name = QString::fromLatin1(entry->if_name);
            }
        }
        ::if_freenameindex(names);
    }
    return name;
}

// A request for one profile whose link does not parse, in a fresh working directory.
QByteArray request(const QString& directory)
{
    KelvraEncryptedProfileProbe::Request request;
    request.directory = directory;
    request.interfaceName = someInterface();
    request.profiles = { { QStringLiteral("region-1"), QStringLiteral("Germany"), QStringLiteral("vless://not-a-link"), QStringLiteral("de") } };
    return KelvraEncryptedProfileProbe::encodeRequest(request);
}

void probeChildStart(benchmark::State& state)
{
    const QString child = bench::SpeedPrograms::kelvra();
    const QString bare = bench::SpeedPrograms::bareCore();
    if (!QFileInfo(child).isExecutable() || !QFileInfo(bare).isExecutable()) {
        gSkipped = "kelvra or bench_bare_core is not built (scripts/bench builds them)";
        state.SkipWithError(gSkipped.c_str());
        return;
    }
    std::vector<double> bareMs;
    for (auto _ : state) {
        const std::optional<QString> directory = KelvraProbeDirectory::create();
        const bench::ProgramRun ours = directory
            ? bench::runProgram(child, { QString::fromLatin1(KelvraEncryptedProfileProbe::childSwitch) }, request(*directory), KelvraEncryptedProfileProbe::exitMeasured)
            : bench::ProgramRun {};
        if (directory) {
            KelvraProbeDirectory::removeTree(*directory);
        }
        const bench::ProgramRun limit = bench::runProgram(bare, {}, QByteArray());
        if (ours.milliseconds < 0 || !ours.output.contains("unmeasured") || limit.milliseconds < 0) {
            gSkipped = "the probe child or the bare program failed";
            state.SkipWithError(gSkipped.c_str());
            return;
        }
        state.SetIterationTime(ours.milliseconds / 1000);
        gChildMs.push_back(ours.milliseconds);
        bareMs.push_back(limit.milliseconds);
    }
    bench::recordBareProgramStarts(bareMs);
    gSkipped.clear();
}
BENCHMARK(probeChildStart)->Name("probe_child_start")->Iterations(31)->UseManualTime()->Unit(benchmark::kMillisecond);

const int goals = bench::addGoals([](const bench::Runs&) {
    if (gChildMs.empty()) {
        return std::vector<bench::GoalRow> { { "probe_child_start (ms; limit: bare Qt Core)", 0, 0, 0, "<= 1.3x", false, "skip: " + gSkipped } };
    }
    const double ours = bench::median(gChildMs);
    const double limit = bench::bareProgramStartMs();
    return std::vector<bench::GoalRow> {
        { "probe_child_start (ms; limit: bare Qt Core)", ours, limit, ours / limit, "<= 1.3x", ours <= 1.3 * limit },
    };
});

} // namespace

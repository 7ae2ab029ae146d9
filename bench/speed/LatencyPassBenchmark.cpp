// latency_pass: the region manager's latency pass over 32 regions, measured by the real probe
// child (the kelvra program) against listeners in a network namespace of the benchmark's own
// whose handshakes take 10, 15, … 165 ms (a relay over tun devices holds each listener's
// packets for its round trip; netem is not needed). The limit is the largest round trip plus
// the start of a bare program (BareProgramStart): what no pass can beat. Goal: at most 1.15
// of the limit. The same 32 regions with one that refuses and one that never answers: the
// time until every answering region has its figure, against the same limit (the two others
// only end the pass when the probe gives up on them). A pass over 300 regions (more than one
// child takes) must give every region a figure. Where no namespace can be made, they say so
// and are skipped.

#include "bench/speed/BareProgramStart.h"
#include "bench/speed/DelayedNetwork.h"
#include "bench/speed/ProgramRun.h"
#include "bench/harness/BenchHarness.h"
#include "bench/speed/SpeedPrograms.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/regions/KelvraLatencyPasses.h"
#include "Library/core/Variant.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>

#include <map>

namespace {

using namespace kelvra;
using namespace std::chrono_literals;

constexpr int kRegions = 32;
constexpr int kLargeCatalog = 300;

std::chrono::milliseconds roundTripOf(int region) { return 10ms + 5ms * region; }

int gLargeCatalogMeasured = -1;
double gAnsweringMs = 0;
// Why the passes did not run; "not run" until one tried.
std::string gSkipped = "not run";

struct Network {
    std::unique_ptr<bench::DelayedNetwork> network;
    QString why;
};

// Entered once, before the probe's thread exists, so the probe and its children run in it;
// the main thread is in it only while a pass runs (the other benchmarks reach the host's
// loopback).
Network& network()
{
    static Network instance = [] {
        Network made;
        made.network = bench::DelayedNetwork::enter(made.why);
        Variant::useSystemExtension = true;
        KelvraEncryptedProfileProbe::setOwnExecutable(bench::SpeedPrograms::kelvra());
        KelvraEncryptedProfileProbe::setInterfaceLookup([] { return std::optional<QString>(bench::DelayedNetwork::clientInterface); });
        return made;
    }();
    return instance;
}

// `count` regions, each behind a listener of its own with the round trip `roundTrip` gives it.
QList<KelvraServerProfile> regions(bench::DelayedNetwork& network, int count, const std::function<std::chrono::microseconds(int)>& roundTrip)
{
    QList<KelvraServerProfile> profiles;
    for (int i = 0; i < count; ++i) {
        KelvraServerProfile profile;
        profile.id = QStringLiteral("region-%1").arg(i);
        profile.countryName = QStringLiteral("Germany");
        profile.countryCode = QStringLiteral("de");
        profile.vlessUri = QStringLiteral("vless://0f6c4a5e-3b0e-4a8f-9d7e-2b1c6a8e4f10@%1:%2?security=reality&sni=www.example.com"
                                          "&pbk=J9rQfq1p3Vx2lYx0Q4yV8b6sVZ2bqf3xW5vZ8oK1aXc&sid=6ba8&type=tcp#Kelvra%20DE")
                               .arg(bench::DelayedNetwork::serverAddress)
                               .arg(network.listen(roundTrip(i)));
        profiles.append(profile);
    }
    return profiles;
}

// One pass as the region manager runs it (results accepted and journalled as they arrive);
// the number of regions that got a figure. With `answering` set, the pass is cancelled once
// that many regions have their figure, and `answeredMs` gets the time that took.
int runPass(const QList<KelvraServerProfile>& profiles, int answering = -1, double* answeredMs = nullptr)
{
    constexpr qint64 generation = 1;
    KelvraDiagnosticsState diagnostics;
    KelvraLatencyPasses passes(KelvraEncryptedProfileProbe::measureProfiles, 120s, 5s, diagnostics);
    CancellationToken cancellation;
    QElapsedTimer clock;
    clock.start();
    int figures = 0;
    const KelvraLatencyPasses::Pass pass = passes.begin(generation, profiles.size(), std::nullopt, 0);
    const KelvraLatencyPasses::Results results = QCoro::waitFor(passes.measure(
        pass, profiles,
        [&](const KelvraProfileLatency& result) {
            passes.accept(result, pass, generation);
            // Results of a batch may come on the probe's thread; the count is read after the pass.
            if (result.result.latencyMs && ++figures == answering) {
                if (answeredMs) {
                    *answeredMs = double(clock.nsecsElapsed()) / 1e6;
                }
                cancellation.cancel();
            }
        },
        cancellation));
    passes.complete(pass);
    int measured = 0;
    for (const KelvraProfileLatency& result : results) {
        measured += result.result.latencyMs ? 1 : 0;
    }
    return measured;
}

// Runs passes over the regions `makeRegions` builds once (each with `run`, a whole pass by
// default); skips when the network is missing.
void runPasses(benchmark::State& state, const std::function<QList<KelvraServerProfile>(bench::DelayedNetwork&)>& makeRegions, int* measured = nullptr,
    const std::function<void(const QList<KelvraServerProfile>&)>& run = {})
{
    if (!QFileInfo(bench::SpeedPrograms::kelvra()).isExecutable()) {
        gSkipped = "kelvra is not built (scripts/bench builds it)";
        state.SkipWithError(("skipped, " + gSkipped).c_str());
        return;
    }
    if (!network().network) {
        gSkipped = "no test network: " + network().why.toStdString();
        state.SkipWithError(("skipped, " + gSkipped).c_str());
        return;
    }
    gSkipped.clear();
    network().network->enterAgain();
    const QList<KelvraServerProfile> profiles = makeRegions(*network().network);
    for (auto _ : state) {
        if (run) {
            run(profiles);
        } else if (const int count = runPass(profiles); measured) {
            *measured = count;
        }
        state.PauseTiming();
        network().network->drain();
        state.ResumeTiming();
    }
    bench::DelayedNetwork::leave();
    state.SetItemsProcessed(state.iterations());
}

void latencyPass(benchmark::State& state)
{
    runPasses(state, [](bench::DelayedNetwork& network) {
        return regions(network, kRegions, [](int i) { return std::chrono::microseconds(roundTripOf(i)); });
    });
}
BENCHMARK(latencyPass)->Name("latency_pass")->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);

// The 32 regions, the first of them refusing and the second never answering.
void latencyPassWithFailures(benchmark::State& state)
{
    std::vector<double> answered;
    runPasses(state, [](bench::DelayedNetwork& network) {
        QList<KelvraServerProfile> profiles = regions(network, kRegions, [](int i) { return std::chrono::microseconds(roundTripOf(i)); });
        const quint16 ports[] = { network.refusingPort(), network.silentPort() };
        for (int i = 0; i < 2; ++i) {
            const QString link = profiles[i].vlessUri;
            const qsizetype colon = link.indexOf(QLatin1Char(':'), link.indexOf(QLatin1Char('@')));
            profiles[i].vlessUri = link.left(colon + 1) + QString::number(ports[i]) + link.mid(link.indexOf(QLatin1Char('?')));
        }
        return profiles;
    }, nullptr, [&](const QList<KelvraServerProfile>& profiles) {
        double ms = 0;
        runPass(profiles, kRegions - 2, &ms);
        answered.push_back(ms);
    });
    gAnsweringMs = bench::median(answered);
}
BENCHMARK(latencyPassWithFailures)->Name("latency_pass_refusing_and_silent")->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void largeCatalogPass(benchmark::State& state)
{
    runPasses(state, [](bench::DelayedNetwork& network) { return regions(network, kLargeCatalog, [](int) { return 1ms; }); },
        &gLargeCatalogMeasured);
}
BENCHMARK(largeCatalogPass)->Name("latency_pass_300")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

const int goals = bench::addGoals([](const bench::Runs& runs) {
    const double pass = bench::rateOf(runs, "latency_pass");
    const double bareStartMs = bench::bareProgramStartMs();
    const std::string skipped = gSkipped.empty() ? std::string() : "skip: " + gSkipped;
    const double passMs = pass > 0 ? 1000 / pass : 0;
    const double limitMs = double(roundTripOf(kRegions - 1).count()) + bareStartMs;
    const double measured = std::max(0, gLargeCatalogMeasured);
    return std::vector<bench::GoalRow> {
        { "latency_pass 32 regions (ms; limit: rtt+bare start)", passMs, limitMs, passMs / limitMs, "<= 1.15x", passMs / limitMs <= 1.15, skipped },
        { "latency_pass 30 answering of 32, one refusing, one silent (ms)", gAnsweringMs, limitMs, gAnsweringMs / limitMs, "<= 1.15x",
            gAnsweringMs / limitMs <= 1.15, skipped },
        { "latency_pass 300 regions measured", measured, kLargeCatalog, measured / kLargeCatalog, "all", measured == kLargeCatalog, skipped },
    };
});

} // namespace

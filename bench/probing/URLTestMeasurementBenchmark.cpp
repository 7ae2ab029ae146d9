// Time of one in-process URL-test measurement of 8 reachable loopback profiles (two groups
// of four), printed as a share of the 12 s limit one group may wait, measured in the same
// run. Groups end as soon as their delays are in, so the share stays far below 1; a share
// near 1 means a group waited out its limit. Each call must start exactly one engine.

#include "ApplicationLibrary/probing/KelvraURLTestMeasurement.h"
#include "ApplicationLibrary/probing/KelvraURLTestPages.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace kelvra;
using namespace kelvra::KelvraZovavuURLTestService;

constexpr int kProfiles = 8;

// A loopback port whose handshakes the kernel completes; closed with the process.
quint16 listeningPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 64) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

QList<KelvraServerProfile> profiles()
{
    QList<KelvraServerProfile> list;
    for (int i = 0; i < kProfiles; ++i) {
        KelvraServerProfile profile;
        profile.id = QStringLiteral("region-%1").arg(i);
        profile.countryName = QStringLiteral("Germany");
        profile.vlessUri = QStringLiteral("vless://3f2a9c1e-7b4d-4e8a-9c21-5d6e7f8a9b0c@127.0.0.1:%1?security=reality&sni=www.example.com"
                                          "&pbk=Zx8pQ2vR7mN4kL1jH6gF3dS9aW0eT5yU8iO2pA4sD6f&sid=ab12&type=tcp&flow=xtls-rprx-vision#Bench")
                               .arg(listeningPort());
        list.append(profile);
    }
    return list;
}

int enginesMade = 0;
int callsMade = 0;
int measured = 0;

void urlTestCall(benchmark::State& state)
{
    const QList<KelvraServerProfile> list = profiles();
    URLTestMeasurementSettings settings; // the real 12 s group limit
    settings.makeRunner = [](const QList<URLTestEntry>& entries) {
        ++enginesMade;
        return std::make_unique<URLTestRunner>(entries, false, false, true, KelvraURLTestPages::checkPageURL(), std::nullopt, false);
    };
    for (auto _ : state) {
        const URLTestResults results = measureProfilesBlocking(list, QStringLiteral("bench"), QStringLiteral("1"), {}, {}, settings);
        ++callsMade;
        for (const KelvraProfileLatency& result : results) {
            measured += result.result.latencyMs ? 1 : 0;
        }
    }
}
BENCHMARK(urlTestCall)->Name("urltest_8_loopback_profiles")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

const int summary = bench::addSummary([](const bench::Runs& runs) {
    const double secondsPerCall = bench::timeOf(runs, "urltest_8_loopback_profiles") / 1000.0;
    const double limit = std::chrono::duration<double>(URLTestMeasurementSettings().groupWait).count();
    std::printf("call %.3f s   group limit %.1f s   share %.4f   engines per call %.2f   measured %d of %d\n", secondsPerCall,
        limit, secondsPerCall / limit, callsMade ? double(enginesMade) / callsMade : 0.0, measured, callsMade * kProfiles);
    return true;
});

} // namespace

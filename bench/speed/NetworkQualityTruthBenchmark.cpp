// network_quality_truth: the network-quality test's figures against nginx (a throwaway server
// on a loopback port of its own, serving generated files: a one-byte small download, a
// 256 MiB large one and an upload sink), in both modes, beside what curl, a reference client,
// measures on the same server in the same run: the median of its one-byte GETs, its download
// of the large file and its upload of as many bytes. The runs take turns, so a busy machine
// weighs on each alike. Goals: the idle latency at most 3x curl's GET (or 5 ms, whichever is
// more); the parallel mode's upload at least half the serial mode's, since loading both
// directions at once must still load the upload; the download at least half curl's, compared
// in serial mode, where the download has the link to itself as curl's has.

#include "bench/harness/BenchHarness.h"
#include "bench/speed/ProgramRun.h"

#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "standins/ThrowawayNginx.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kelvra;
using namespace kelvra::test;

constexpr qint64 kLargeBytes = 256LL * 1024 * 1024;
constexpr int kRounds = 3;
constexpr int kCurlGets = 5;
const QString kCurl = QStringLiteral("/usr/bin/curl");

// The outcome of one run of our test, from its thread.
class Outcome final : public ZovavuNetworkQualityTestHandler {
public:
    void onProgress(const ZovavuNetworkQualityProgress&) override {}
    void onResult(const ZovavuNetworkQualityResult& result) override { m_promise.set_value(result); }
    void onError(const std::optional<QString>& message) override
    {
        m_promise.set_exception(std::make_exception_ptr(std::runtime_error(message.value_or(QStringLiteral("no message")).toStdString())));
    }
    ZovavuNetworkQualityResult wait() { return m_promise.get_future().get(); }

private:
    std::promise<ZovavuNetworkQualityResult> m_promise;
};

ZovavuNetworkQualityResult runOurs(const ThrowawayNginx& nginx, bool serial)
{
    auto outcome = std::make_shared<Outcome>();
    auto test = ZovavuNewNetworkQualityTest();
    test->start(nginx.configURL(), serial, 60, false, outcome);
    return outcome->wait();
}

// One curl transfer; the figure its -w format names, or nothing when it failed.
std::optional<double> curlFigure(const QStringList& arguments, const char* figure)
{
    const bench::ProgramRun run = bench::runProgram(kCurl,
        QStringList { QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"), QLatin1String(figure) } + arguments,
        {});
    bool ok = false;
    const double value = QString::fromUtf8(run.output).trimmed().toDouble(&ok);
    return run.milliseconds >= 0 && ok ? std::optional<double>(value) : std::nullopt;
}

struct Figures {
    std::vector<double> oursIdleMs, parallelDownload, parallelUpload, serialDownload, serialUpload;
    std::vector<double> curlGetMs, curlDownload, curlUpload;
};

void networkQualityTruth(benchmark::State& state)
{
    if (const auto missing = ThrowawayNginx::missingTools()) {
        state.SkipWithError(missing->toStdString().c_str());
        return;
    }
    if (!QFileInfo(kCurl).isExecutable()) {
        state.SkipWithError("curl is not installed (Debian package curl)");
        return;
    }
    // Workers enough that the server is not what limits the figures.
    ThrowawayNginx nginx(ThrowawayNginx::Options { kLargeBytes, 4 });
    if (!nginx.isRunning()) {
        state.SkipWithError(nginx.failure().toStdString().c_str());
        return;
    }
    Figures figures;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kCurlGets; ++i) {
                if (const auto seconds = curlFigure({ nginx.url(QStringLiteral("/small")) }, "%{time_total}")) {
                    figures.curlGetMs.push_back(*seconds * 1000);
                }
            }
            if (const auto bytes = curlFigure({ nginx.url(QStringLiteral("/large")) }, "%{speed_download}")) {
                figures.curlDownload.push_back(*bytes * 8);
            }
            // Streamed from the (sparse) file as our test streams zeros; no "Expect: 100-continue" pause.
            if (const auto bytes = curlFigure({ QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"), QStringLiteral("Expect:"),
                                                 QStringLiteral("-H"), QStringLiteral("Content-Type: application/octet-stream"), QStringLiteral("-T"),
                                                 nginx.largeFilePath(), nginx.url(QStringLiteral("/upload")) },
                    "%{speed_upload}")) {
                figures.curlUpload.push_back(*bytes * 8);
            }
            try {
                const ZovavuNetworkQualityResult parallel = runOurs(nginx, false);
                const ZovavuNetworkQualityResult serial = runOurs(nginx, true);
                figures.oursIdleMs.push_back(parallel.idleLatencyMs);
                figures.oursIdleMs.push_back(serial.idleLatencyMs);
                figures.parallelDownload.push_back(double(parallel.downloadCapacity));
                figures.parallelUpload.push_back(double(parallel.uploadCapacity));
                figures.serialDownload.push_back(double(serial.downloadCapacity));
                figures.serialUpload.push_back(double(serial.uploadCapacity));
            } catch (const std::exception& error) {
                state.SkipWithError(error.what());
                return;
            }
        }
    }
    if (figures.curlGetMs.empty() || figures.curlDownload.empty() || figures.curlUpload.empty()) {
        state.SkipWithError("curl did not complete its transfers");
        return;
    }
    // The idle latency at its worst: both modes measure it alike.
    state.counters["ours_idle_ms"] = *std::max_element(figures.oursIdleMs.begin(), figures.oursIdleMs.end());
    state.counters["curl_get_ms"] = bench::median(figures.curlGetMs);
    state.counters["parallel_download_bps"] = bench::median(figures.parallelDownload);
    state.counters["parallel_upload_bps"] = bench::median(figures.parallelUpload);
    state.counters["serial_download_bps"] = bench::median(figures.serialDownload);
    state.counters["serial_upload_bps"] = bench::median(figures.serialUpload);
    state.counters["curl_download_bps"] = bench::median(figures.curlDownload);
    state.counters["curl_upload_bps"] = bench::median(figures.curlUpload);
}
BENCHMARK(networkQualityTruth)->Name("network_quality_truth")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

double figure(const bench::Runs& runs, const char* counter) { return bench::counterOf(runs, "network_quality_truth", counter); }

const int summary = bench::addSummary([](const bench::Runs& runs) {
    if (!bench::findRun(runs, "network_quality_truth")) {
        return true;
    }
    std::printf("network_quality_truth (Mbit/s): parallel down %.0f up %.0f, serial down %.0f up %.0f, curl down %.0f up %.0f; "
                "idle %.0f ms, curl GET %.2f ms\n",
        figure(runs, "parallel_download_bps") / 1e6, figure(runs, "parallel_upload_bps") / 1e6, figure(runs, "serial_download_bps") / 1e6,
        figure(runs, "serial_upload_bps") / 1e6, figure(runs, "curl_download_bps") / 1e6, figure(runs, "curl_upload_bps") / 1e6,
        figure(runs, "ours_idle_ms"), figure(runs, "curl_get_ms"));
    return true;
});

const int goals = bench::addGoals([](const bench::Runs& runs) {
    const double idle = figure(runs, "ours_idle_ms");
    const double idleLimit = std::max(3 * figure(runs, "curl_get_ms"), 5.0);
    const double parallelUp = figure(runs, "parallel_upload_bps") / 1e6;
    const double serialUp = figure(runs, "serial_upload_bps") / 1e6;
    const double down = figure(runs, "serial_download_bps") / 1e6;
    const double curlDown = figure(runs, "curl_download_bps") / 1e6;
    return std::vector<bench::GoalRow> {
        { "network_quality_truth idle ms (limit: max(3x curl GET, 5 ms))", idle, idleLimit, idle / idleLimit, "<= 1x", idle <= idleLimit },
        { "network_quality_truth parallel upload Mbit/s (limit: serial)", parallelUp, serialUp, serialUp > 0 ? parallelUp / serialUp : 0,
            ">= 0.5x", serialUp > 0 && parallelUp >= 0.5 * serialUp },
        { "network_quality_truth download Mbit/s (limit: curl)", down, curlDown, curlDown > 0 ? down / curlDown : 0, ">= 0.5x",
            curlDown > 0 && down >= 0.5 * curlDown },
    };
});

} // namespace

// The network-quality test's measured download rate on loopback against what a plain
// QNetworkAccessManager download of the same file reaches in the same run, printed as a
// ratio: how much of the link the four parallel transfers, their counting and the probes
// under load leave unseen.

#include "Library/engine/ZovavuNetworkQualityTest.h"
#include "standins/FixtureServer.h"

#include "bench/harness/BenchHarness.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace kelvra;
using namespace kelvra::test;

// 64 MiB, that is 67,108,864 bytes or 536,870,912 bits: at 8 Gbit/s the body lasts about 0.07 s.
constexpr qint64 largeBytes = 64LL * 1024 * 1024;

FixtureServer& server()
{
    // Built on the first call and shared by both benchmarks. It is never deleted, so no destructor
    // runs for it during static teardown at exit.
    static FixtureServer* instance = [] {
        auto* fixture = new FixtureServer();
        fixture->setRecording(false);
        const QString base = fixture->baseUrl().toString();
        // The base address has to be known first, as the config embeds it; arg() replaces every
        // %1, so one argument fills all three URLs.
        fixture->on("GET", QStringLiteral("/config"),
            FixtureResponse::json(200, QStringLiteral(R"({"version":1,"urls":{"small_download_url":"%1/small","large_download_url":"%1/large","upload_url":"%1/upload"}})")
                                           .arg(base)
                                           .toUtf8()));
        fixture->on("GET", QStringLiteral("/small"), FixtureResponse::text(200, QByteArray(1, 'x')));
        fixture->on("GET", QStringLiteral("/large"), FixtureResponse::text(200, QByteArray(largeBytes, 'z')));
        fixture->on("POST", QStringLiteral("/upload"), FixtureResponse::text(200, QByteArray()));
        return fixture;
    }();
    return *instance;
}

// Filled by the test's callbacks and polled by measuredDownload; the mutex guards the fields, and
// ended is set last, once result or error holds a value.
struct Outcome : ZovavuNetworkQualityTestHandler {
    QMutex mutex;
    std::optional<ZovavuNetworkQualityResult> result;
    std::optional<QString> error;
    bool ended = false;

    void onProgress(const ZovavuNetworkQualityProgress&) override {}
    void onResult(const ZovavuNetworkQualityResult& r) override
    {
        QMutexLocker lock(&mutex);
        result = r;
        ended = true;
    }
    void onError(const std::optional<QString>& message) override
    {
        QMutexLocker lock(&mutex);
        // A failure without a message still has to fill error, since the reader takes an empty
        // error as success and then dereferences result.
        error = message.value_or(QStringLiteral("no message"));
        ended = true;
    }
};

// The test's own download figure, serial so that no upload shares the link.
void measuredDownload(benchmark::State& state)
{
    double bitsPerSecond = 0;
    for (auto _ : state) {
        auto outcome = std::make_shared<Outcome>();
        auto test = ZovavuNewNetworkQualityTest();
        // Each iteration has its own outcome, so ended starts out false.
        test->start(server().baseUrl().toString() + QStringLiteral("/config"), true, 30, false, outcome);
        // There is no time limit here: only onResult or onError ends the wait.
        for (;;) {
            {
                // The lock ends with this block, before the sleep; held longer, it would keep the
                // callbacks waiting.
                QMutexLocker lock(&outcome->mutex);
                if (outcome->ended) {
                    break;
                }
            }
            // Sleeping runs no event loop, so the callbacks must come from another thread. The up
            // to 20 ms of delay enter the run's time, not the reported rate.
            QThread::msleep(20);
        }
        if (outcome->error) {
            // Leaves before the counter is set, and the reporter drops failed runs, so the summary
            // reads 0 and prints nothing.
            state.SkipWithError(outcome->error->toStdString().c_str());
            return;
        }
        bitsPerSecond = double(outcome->result->downloadCapacity);
    }
    state.counters["bits_per_second"] = bitsPerSecond;
}
BENCHMARK(measuredDownload)->Name("network_quality_download")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One plain download of the same file, timed from request to the last byte.
void plainDownload(benchmark::State& state)
{
    QNetworkAccessManager manager;
    double bitsPerSecond = 0;
    for (auto _ : state) {
        QNetworkRequest request(QUrl(server().baseUrl().toString() + QStringLiteral("/large")));
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        QElapsedTimer clock;
        clock.start();
        QNetworkReply* reply = manager.get(request);
        qint64 bytes = 0;
        // Draining as data arrives keeps the 64 MiB from piling up in the reply; skip() returns
        // the number of bytes dropped.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&bytes, reply] { bytes += reply->skip(reply->bytesAvailable()); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Counts what is still buffered when finished ends the loop.
        bytes += reply->skip(reply->bytesAvailable());
        // At least 1 ns, so the division below cannot be by zero.
        const double seconds = std::max<double>(clock.nsecsElapsed(), 1) / 1e9;
        // 67,108,864 bytes in 0.5 s give 1,073,741,824 bit/s, printed as 1074 Mbit/s. Each
        // iteration overwrites the value, so the last of the three is reported.
        bitsPerSecond = double(bytes) * 8 / seconds;
        reply->deleteLater();
    }
    state.counters["bits_per_second"] = bitsPerSecond;
}
BENCHMARK(plainDownload)->Name("plain_download_baseline")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const int summary = bench::addSummary([](const bench::Runs& runs) {
    // The stored name also carries the run options, such as "/iterations:1/real_time"; counterOf
    // matches it by prefix.
    const double measured = bench::counterOf(runs, "network_quality_download", "bits_per_second");
    const double baseline = bench::counterOf(runs, "plain_download_baseline", "bits_per_second");
    // A missing or failed run reads as 0, which would make the ratio meaningless or divide by
    // zero.
    if (measured > 0 && baseline > 0) {
        std::printf("loopback download: measured %.0f Mbit/s, plain %.0f Mbit/s, ratio %.2f\n", measured / 1e6, baseline / 1e6,
            measured / baseline);
    }
    return true;
});

} // namespace

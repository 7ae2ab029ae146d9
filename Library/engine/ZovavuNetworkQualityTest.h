#pragma once
// The engine's network-quality test: idle latency, download and upload capacity and the
// responsiveness (round trips per minute) under load, measured against a server that
// publishes a configuration in the shape of the IETF responsiveness draft:
//   {"urls": {"small_download_url": ..., "large_download_url": ..., "upload_url": ...}}
//
// The test runs on a thread of its own with its own network access managers and reports
// through the handler on that thread (ZovavuToolTest.h); callers re-post what they need to
// their own thread. After cancel() returns no further report is delivered, and every
// transfer is aborted.
//
// Measurement:
// - idle latency: the median of repeated small requests before any load, each timed until
//   its answer arrives;
// - capacity: bits per second over four parallel transfers per direction, each transfer on
//   a connection of its own, sampled every 250 ms. The four downloads fetch the large file
//   once each; the four uploads send zeros and start again whenever one ends, so they load
//   the link for as long as the downloads take (at least two seconds). In parallel mode
//   download and upload run at the same time; with `serial` the upload starts once the
//   download has ended and lasts as long as the download did;
// - responsiveness: 60 s divided by the median round trip of small requests made on
//   separate connections while the load runs;
// - the whole test ends within the maximum runtime.
// HTTPS is required except for loopback hosts. This build has no HTTP/3: with that option
// the test runs over HTTP/2 or HTTP/1.1 and logs one line saying so.

#include "Library/engine/ZovavuToolTest.h"

#include <QString>

#include <memory>
#include <optional>

namespace kelvra {

inline constexpr qint32 ZovavuNetworkQualityPhaseIdle = 0;
inline constexpr qint32 ZovavuNetworkQualityPhaseDownload = 1;
inline constexpr qint32 ZovavuNetworkQualityPhaseUpload = 2;
inline constexpr qint32 ZovavuNetworkQualityPhaseDone = 3;

// Accuracy of a figure, from its samples (n) and their spread (the interquartile range
// over the median): High with at least 8 samples and a spread of at most 0.25, Medium with
// at least 4 samples and a spread of at most 0.6, Low otherwise.
inline constexpr qint32 ZovavuNetworkQualityAccuracyLow = 0;
inline constexpr qint32 ZovavuNetworkQualityAccuracyMedium = 1;
inline constexpr qint32 ZovavuNetworkQualityAccuracyHigh = 2;

// The configuration the test uses by default: the setting KELVRA_NQ_CONFIG_URL, empty when
// it is not set.
QString ZovavuNetworkQualityDefaultConfigURL();

struct ZovavuNetworkQualityResult {
    qint32 idleLatencyMs = 0;
    qint64 downloadCapacity = 0; // bits per second
    qint64 uploadCapacity = 0;
    qint32 downloadRPM = 0;
    qint32 uploadRPM = 0;
    qint32 downloadCapacityAccuracy = 0;
    qint32 uploadCapacityAccuracy = 0;
    qint32 downloadRPMAccuracy = 0;
    qint32 uploadRPMAccuracy = 0;

    bool operator==(const ZovavuNetworkQualityResult&) const = default;
};

struct ZovavuNetworkQualityProgress : ZovavuNetworkQualityResult {
    qint32 phase = ZovavuNetworkQualityPhaseIdle;

    bool operator==(const ZovavuNetworkQualityProgress&) const = default;
};

using ZovavuNetworkQualityTestHandler = ZovavuToolTestHandler<ZovavuNetworkQualityProgress, ZovavuNetworkQualityResult>;

// The figures of a list of samples (exposed for tests).
qint64 ZovavuNetworkQualityMedian(QList<qint64> samples);
qint32 ZovavuNetworkQualityAccuracy(const QList<qint64>& samples);

class ZovavuNetworkQualityTest : public ZovavuToolTest {
public:
    ZovavuNetworkQualityTest() = default;

    // Returns at once; the run reports through `handler`, which it keeps until it ends. A
    // second start on the same object is refused with an error report.
    void start(const QString& configURL, bool serial, qint32 maxRuntimeSeconds, bool http3,
               std::shared_ptr<ZovavuNetworkQualityTestHandler> handler);
};

std::shared_ptr<ZovavuNetworkQualityTest> ZovavuNewNetworkQualityTest();

} // namespace kelvra

#pragma once
// Latency of server profiles by URL test inside the application's own process: one
// temporary engine per call with every profile as an outbound, arranged in groups of four
// ("kelvra-latency-group-<k>") that are tested one after the other. Every profile gets
// exactly one record; each measured one also leaves an "urltest_result" line and a
// latency-probe line in the diagnostics journal. Unlike the probe child, it binds no
// interface and tests the public check page.
//
// Profiles are measured once per id (the first of an id wins). The outbound tag is
// "kelvra-latency-" and the tag suffix of the id; when two ids give one tag, or a tag would
// equal a group's, later ones get "-2", "-3", ... so the engine never sees a tag twice.

#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/catalog/ParsedVlessUri.h"
#include "ApplicationLibrary/probing/ChildState.h"
#include "ApplicationLibrary/probing/URLTestOutcome.h"
#include "ApplicationLibrary/probing/URLTestRunner.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kelvra::KelvraZovavuURLTestService {

using URLTestResults = KelvraEncryptedProfileProbe::ProbeResults;
using URLTestResultCallback = KelvraEncryptedProfileProbe::ResultCallback;

struct URLTestMeasurementSettings {
    // How long one group waits for its delays; a group whose delays are all in ends earlier.
    std::chrono::milliseconds groupWait { 12000 };
    // Creates the engine for the call's entries (throws when it cannot); empty: the plain
    // URL-test runner over the check page without interface binding.
    std::function<std::unique_ptr<URLTestRunner>(const QList<URLTestEntry>&)> makeRunner;
};

// Runs on a worker thread and never throws. `onResult` hears of every record once, on that
// thread, after the record is in the result map: the invalid links first, then group by
// group. Cancelling ends a group's wait at once (delays already delivered stand) and gives
// every later profile "urltest_cancelled" without a journal line; the engine is stopped
// before the call returns.
QCoro::Task<URLTestResults> measureProfiles(QList<KelvraServerProfile> profiles, QString batchID,
    QString measurementGeneration, URLTestResultCallback onResult = {}, CancellationToken cancellation = {},
    URLTestMeasurementSettings settings = {});

// The same, blocking the calling thread.
URLTestResults measureProfilesBlocking(const QList<KelvraServerProfile>& profiles, const QString& batchID,
    const QString& measurementGeneration, const URLTestResultCallback& onResult = {},
    const CancellationToken& cancellation = {}, const URLTestMeasurementSettings& settings = {});

// The id with every character (grapheme cluster) that is no letter or number turned into
// "-", cut to 48 characters; when nothing but "-" would remain, the first 12 characters of
// a fresh upper-case UUID.
QString tagSuffix(const QString& profileID);

// The result a group's outcome gives one profile: a delay above 0 is measured (excellent up
// to 350 ms, good to 800, medium to 2000, slow above); anything else is "urltest_cancelled"
// when the call is cancelled by then, else "urltest_timeout".
KelvraLatencyResult resultOfOutcome(const URLTestOutcome& outcome, bool cancelled);

// The two journal lines of one record: "urltest_result profileId=…" in the category
// "latency", then the latency-probe line of the isolated engine. Times are monotonic
// nanoseconds: the group's start and the record's end.
void logURLTestResult(const KelvraProfileLatency& record, const KelvraServerProfile& profile, const ParsedVlessUri& parsed,
    quint64 startNs, quint64 endNs);

} // namespace kelvra::KelvraZovavuURLTestService

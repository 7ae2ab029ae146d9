#pragma once
// What a region manager works with: the stores below it, the service client, the door to
// the tunnel, the diagnostics state, the isolated latency probe and the process's launch
// arguments, with the time limits of the waits outside this process. app/ builds the real
// one; tests build their own with a scripted probe and tunnel. Main thread.

#include "ApplicationLibrary/catalog/KelvraProfileLatency.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace kelvra {

class KelvraAccountStore;
class KelvraApiClient;
class KelvraAppFilterStore;
class KelvraDiagnosticsState;
class KelvraRoutingStore;
class TunnelControl;

struct KelvraRegionEnvironment {
    using ResultCallback = std::function<void(const KelvraProfileLatency&)>;
    using Results = QHash<QString, KelvraProfileLatency>;
    // Measures the profiles in the isolated probe, one batch at a time; tells `onResult` of
    // each result as it arrives (on any thread) and returns them all keyed by profile id.
    // Never throws; cancelling ends the measurement with the results so far.
    using MeasureProfiles = std::function<QCoro::Task<Results>(
        QList<KelvraServerProfile> profiles, QString batchID, QString measurementGeneration, ResultCallback onResult,
        CancellationToken cancellation)>;

    KelvraAccountStore& account;
    KelvraRoutingStore& routing;
    KelvraAppFilterStore& appFilter;
    KelvraApiClient& client;
    TunnelControl& tunnel;
    KelvraDiagnosticsState& diagnostics;
    // Absent: the isolated probe child (KelvraEncryptedProfileProbe::measureProfiles).
    MeasureProfiles measureProfiles = {};
    // Absent: the arguments this process was started with.
    std::function<QStringList()> launchArguments = {};

    // A measurement is cancelled after this long (it may wait behind other batches), and
    // abandoned when it has not ended `measurementGrace` later.
    std::chrono::milliseconds measurementLimit { 120'000 };
    std::chrono::milliseconds measurementGrace { 5'000 };
    // How long the start-up fallback waits to learn whether a tunnel runs.
    std::chrono::milliseconds tunnelQueryLimit { 10'000 };

    // The environment with its absent members filled with the real services.
    KelvraRegionEnvironment filled() const;
};

} // namespace kelvra

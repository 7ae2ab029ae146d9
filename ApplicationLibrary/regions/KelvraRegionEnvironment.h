#pragma once
// What the region manager uses outside this process: the isolated latency probe, the state
// of the installed tunnel, and the process's launch arguments, with the time limits of the
// waits on them. Start-up uses the real ones; tests install a scripted probe and tunnel
// state before the manager's first use. Main thread.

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

struct KelvraRegionEnvironment {
    using ResultCallback = std::function<void(const KelvraProfileLatency&)>;
    using Results = QHash<QString, KelvraProfileLatency>;
    // Measures the profiles in the isolated probe, one batch at a time; tells `onResult` of
    // each result as it arrives (on any thread) and returns them all keyed by profile id.
    // Never throws; cancelling ends the measurement with the results so far.
    using MeasureProfiles = std::function<QCoro::Task<Results>(
        QList<KelvraServerProfile> profiles, QString batchID, QString measurementGeneration, ResultCallback onResult,
        CancellationToken cancellation)>;

    MeasureProfiles measureProfiles;
    // True when none of the product's tunnels is starting, running or stopping; throws when
    // the installed configuration cannot be read.
    std::function<QCoro::Task<bool>()> tunnelIdle;
    std::function<QStringList()> launchArguments;

    // A measurement is cancelled after this long (it may wait behind other batches), and
    // abandoned when it has not ended `measurementGrace` later.
    std::chrono::milliseconds measurementLimit { 120'000 };
    std::chrono::milliseconds measurementGrace { 5'000 };
    std::chrono::milliseconds tunnelQueryLimit { 10'000 };

    // The installed environment; every member is filled.
    static const KelvraRegionEnvironment& installed();
    // Puts `environment` in place; empty members take the real services.
    static void install(KelvraRegionEnvironment environment);
};

} // namespace kelvra

#pragma once
// The parent's record of one probe batch that runs a child: the profiles, the results
// recorded so far, the child process and whether the batch was cancelled. The reading
// thread, the watchdog and a cancellation on any thread meet here; the lock guards the
// process, the flags and the results and is never held while calling back.

#include "ApplicationLibrary/catalog/KelvraProfileLatency.h"
#include "ApplicationLibrary/catalog/KelvraServerProfile.h"
#include "ApplicationLibrary/probing/KelvraProbeChildProcess.h"
#include "ApplicationLibrary/probing/KelvraProbeLimits.h"
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvra::KelvraEncryptedProfileProbe {

using ResultCallback = std::function<void(const KelvraProfileLatency&)>;
using ProbeResults = QHash<QString, KelvraProfileLatency>;

// The result of a profile id with a status (and the delay of a measured one).
KelvraProfileLatency probeResult(const QString& profileID, const QString& status, std::optional<qint64> milliseconds,
    const QString& batchID, const QString& generation);

// Results made without a child: one per distinct id (the first profile of an id wins), and
// one callback per id, in profile order.
ProbeResults unmeasuredResults(const QList<KelvraServerProfile>& profiles, const QString& batchID, const QString& generation,
    const QString& status, const ResultCallback& onResult);

class ChildState {
public:
    using Clock = std::chrono::steady_clock;

    ChildState(QList<KelvraServerProfile> profiles, QString batchID, QString generation, ResultCallback onResult,
        std::chrono::milliseconds killDelay);
    ~ChildState();
    ChildState(const ChildState&) = delete;
    ChildState& operator=(const ChildState&) = delete;

    const QList<KelvraServerProfile>& profiles() const { return m_profiles; }

    // Records a frame that names a profile of the batch and meets the status rule, unless
    // that profile already has a result; tells onResult of a recorded one.
    void recordFrame(const Frame& frame);
    // Gives every profile without a result "probe_unmeasured_process"; returns all results.
    ProbeResults finishUnmeasured();

    // Hands the started child over. Returns true when the batch was cancelled meanwhile.
    bool attach(std::shared_ptr<KelvraProbeChildProcess> process);
    bool isCancelled() const;
    // Marks the batch cancelled and, while the child runs, sends it SIGTERM; SIGKILL
    // follows after the kill delay (sent by the reading thread through killIfDue).
    void terminateChild();

    // For the reading thread: when the kill is due, if any.
    std::optional<Clock::time_point> killDeadline() const;
    // Sends SIGKILL once when the deadline has passed and the child still runs.
    void killIfDue(Clock::time_point now);
    // The child has exited: no signal goes to it any more; it is reaped here.
    void markExited();
    // Readable after terminateChild(), so a waiting reader re-reads the kill deadline.
    int wakeDescriptor() const { return m_wake; }

private:
    mutable std::mutex m_lock;
    const QList<KelvraServerProfile> m_profiles;
    const QString m_batchID;
    const QString m_generation;
    const ResultCallback m_onResult;
    const std::chrono::milliseconds m_killDelay;
    std::shared_ptr<KelvraProbeChildProcess> m_process;
    bool m_exited = false;
    bool m_cancelled = false;
    std::optional<Clock::time_point> m_killAt;
    bool m_killSent = false;
    ProbeResults m_results;
    int m_wake = -1;
};

} // namespace kelvra::KelvraEncryptedProfileProbe

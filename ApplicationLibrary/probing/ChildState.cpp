/*
 * Turns the frames and the end of a probe child into at most one result per profile id, and stops
 * the child on cancellation. Frames go through recordFrame; finishUnmeasured sends all profiles
 * down the same path to fill the gaps, so it belongs after the last frame. Stopping takes two
 * steps: terminateChild sends SIGTERM and sets a deadline, and the reading thread uses
 * killDeadline and killIfDue for the SIGKILL. markExited ends both.
 */
#include "ApplicationLibrary/probing/ChildState.h"

#include "ApplicationLibrary/probing/KelvraProbeStatus.h"
#include "Library/core/UuidText.h"

#include <csignal>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kelvra::KelvraEncryptedProfileProbe {

KelvraProfileLatency probeResult(const QString& profileID, const QString& status, std::optional<qint64> milliseconds,
    const QString& batchID, const QString& generation)
{
    KelvraLatencyResult result;
    result.diagnosticStatus = KelvraLatencyStatus::fromText(status);
    if (status == KelvraProbeStatus::authenticatedHttps) {
        result.quality = connectionQualityFromLatency(milliseconds);
        result.latencyMs = milliseconds;
    } else if (status == KelvraProbeStatus::authenticatedProbeFailed) {
        result.quality = KelvraConnectionQuality::unavailable;
    } else {
        // Neither measured nor failed: the quality is medium and no latency is kept, even if the
        // caller passed milliseconds.
        result.quality = KelvraConnectionQuality::medium;
    }
    return { profileID, result, batchID, QStringLiteral("authenticated-") + UuidText::random(), generation };
}

ProbeResults unmeasuredResults(const QList<KelvraServerProfile>& profiles, const QString& batchID, const QString& generation,
    const QString& status, const ResultCallback& onResult)
{
    ProbeResults results;
    for (const KelvraServerProfile& profile : profiles) {
        if (results.contains(profile.id)) {
            continue;
        }
        const KelvraProfileLatency result = probeResult(profile.id, status, std::nullopt, batchID, generation);
        results.insert(profile.id, result);
        if (onResult) {
            onResult(result);
        }
    }
    return results;
}

ChildState::ChildState(QList<KelvraServerProfile> profiles, QString batchID, QString generation, ResultCallback onResult,
    std::chrono::milliseconds killDelay)
    : m_profiles(std::move(profiles))
    , m_batchID(std::move(batchID))
    , m_generation(std::move(generation))
    , m_onResult(std::move(onResult))
    , m_killDelay(killDelay)
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ChildState::~ChildState()
{
    if (m_wake >= 0) {
        ::close(m_wake);
    }
}

void ChildState::recordFrame(const Frame& frame)
{
    // m_profiles is const, so it is searched without the lock.
    const bool known = std::any_of(m_profiles.cbegin(), m_profiles.cend(), [&](const KelvraServerProfile& p) { return p.id == frame.id; });
    if (!known || !hasAcceptableStatus(frame)) {
        return;
    }
    const KelvraProfileLatency result = probeResult(frame.id, frame.status, frame.milliseconds, m_batchID, m_generation);
    {
        const std::lock_guard lock(m_lock);
        // The first result of an id stays; without this check insert would replace it and the
        // callback would run again.
        if (m_results.contains(frame.id)) {
            return;
        }
        m_results.insert(frame.id, result);
    }
    // Runs after the lock is released: a callback that cancels the batch enters terminateChild,
    // which takes the same non-recursive mutex.
    if (m_onResult) {
        m_onResult(result);
    }
}

ProbeResults ChildState::finishUnmeasured()
{
    for (const KelvraServerProfile& profile : m_profiles) {
        // Dropped for profiles that already have a result: with three profiles and two recorded,
        // only the third is added and reported.
        recordFrame({ profile.id, std::nullopt, KelvraProbeStatus::unmeasuredProcess });
    }
    const std::lock_guard lock(m_lock);
    return m_results;
}

bool ChildState::attach(std::shared_ptr<KelvraProbeChildProcess> process)
{
    const std::lock_guard lock(m_lock);
    m_process = std::move(process);
    // A cancellation before the hand-over found no process to signal, so the caller has to act on
    // true.
    return m_cancelled;
}

bool ChildState::isCancelled() const
{
    const std::lock_guard lock(m_lock);
    return m_cancelled;
}

void ChildState::terminateChild()
{
    const std::lock_guard lock(m_lock);
    m_cancelled = true;
    if (!m_process || m_exited) {
        return;
    }
    m_process->signal(SIGTERM);
    // A repeated call sends SIGTERM again but keeps the first deadline: with a delay of 2 s and
    // calls at 0 s and 1 s, SIGKILL is due at 2 s.
    if (!m_killAt) {
        m_killAt = Clock::now() + m_killDelay;
        const quint64 one = 1;
        (void)!::write(m_wake, &one, sizeof(one));
    }
}

std::optional<ChildState::Clock::time_point> ChildState::killDeadline() const
{
    const std::lock_guard lock(m_lock);
    // Empty once SIGKILL is sent, or a deadline already passed would keep waking the reader.
    return m_killSent || m_exited ? std::nullopt : m_killAt;
}

void ChildState::killIfDue(Clock::time_point now)
{
    const std::lock_guard lock(m_lock);
    if (m_process && !m_exited && !m_killSent && m_killAt && now >= *m_killAt) {
        m_process->signal(SIGKILL);
        m_killSent = true;
    }
}

void ChildState::markExited()
{
    // Reaping frees the process id for reuse, so it shares the lock with the signalling methods,
    // which send nothing once m_exited is set.
    const std::lock_guard lock(m_lock);
    if (m_process && !m_exited) {
        m_process->reap();
        m_exited = true;
    }
}

} // namespace kelvra::KelvraEncryptedProfileProbe

/*
 * Runs latency measurements as passes, each known by a random batch ID and an ownership token. A
 * pass goes through begin, measure, then release and end, with complete marking one whose results
 * were applied. While measure waits, probe results hop from the probe's thread to the main thread
 * and through the result queue to the caller's consumer, where accept tells whether they still
 * count. Starting a newer pass or calling invalidate cancels the running one through its
 * superseded token.
 */
#include "ApplicationLibrary/regions/KelvraLatencyPasses.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"
#include "ApplicationLibrary/regions/KelvraRegionChoice.h"
#include "ApplicationLibrary/regions/KelvraLatencyResultQueue.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "Library/core/TimeLimit.h"
#include "Library/core/UuidText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace kelvra {

using namespace KelvraRegionJournal;

namespace {

// The region as rewritten, with its availability recomputed; true when anything changed.
// Availability follows from the server's link and probe endpoint, which no measurement
// changes: a region once found available stays so, and only one not found so is looked at
// again (its link's parse is the costly part of a rewrite, once per region and result).
bool rewritten(KelvraRegionItem& region, KelvraConnectionQuality quality, std::optional<qint64> latencyMs,
    std::optional<KelvraLatencyStatus> status)
{
    const bool available = region.available || KelvraRegionChoice::isAvailable(region);
    if (region.quality == quality && region.latencyMs == latencyMs && region.latencyDiagnosticStatus == status && region.available == available) {
        return false;
    }
    region.quality = quality;
    region.latencyMs = latencyMs;
    region.latencyDiagnosticStatus = std::move(status);
    region.available = available;
    return true;
}

} // namespace

KelvraLatencyPasses::KelvraLatencyPasses(const KelvraRegionEnvironment& environment, QObject* parent)
    : KelvraLatencyPasses(environment.measureProfiles, environment.measurementLimit, environment.measurementGrace, environment.diagnostics, parent)
{
}

KelvraLatencyPasses::KelvraLatencyPasses(KelvraRegionEnvironment::MeasureProfiles measureProfiles, std::chrono::milliseconds measurementLimit,
    std::chrono::milliseconds measurementGrace, KelvraDiagnosticsState& diagnostics, QObject* parent)
    : QObject(parent)
    , m_measureProfiles(std::move(measureProfiles))
    , m_measurementLimit(measurementLimit)
    , m_measurementGrace(measurementGrace)
    , m_diagnostics(diagnostics)
    , m_results(new KelvraLatencyResultQueue(this))
{
}

KelvraLatencyPasses::Pass KelvraLatencyPasses::begin(qint64 generation, qsizetype count, std::optional<QString> savedRegionID, qint64 manualRevision)
{
    Pass pass;
    pass.generation = generation;
    pass.owner = m_ownership.begin();
    pass.batchID = UuidText::random();
    // Generation 7 with batch "b" gives "profile-7-b", so two passes of the same region operation
    // still differ.
    pass.measurementGeneration = QStringLiteral("profile-%1-%2").arg(generation).arg(pass.batchID);
    pass.startup = m_startupSelectionPending;
    pass.savedRegionID = std::move(savedRegionID);
    pass.manualRevision = manualRevision;
    m_newestBatchID = pass.batchID;
    // The token of the previous pass is cancelled before it is replaced; in the other order the
    // new pass would cancel itself.
    m_newestSuperseded.cancel();
    m_newestSuperseded = pass.superseded;

    logApp(QStringLiteral("latency_check_start count=%1 batch=%2 generation=%3").arg(count).arg(pass.batchID, pass.measurementGeneration));
    setMeasuring(true);
    setRefreshState({ KelvraLatencyRefreshState::Phase::measuring, pass.batchID });
    m_passCompleted = false;
    return pass;
}

QCoro::Task<KelvraLatencyPasses::Results> KelvraLatencyPasses::measure(Pass pass, QList<KelvraServerProfile> profiles,
    std::function<void(const KelvraProfileLatency&)> onResult, CancellationToken cancellation)
{
    // The probe child refuses a request of more servers than its limit, which would leave a
    // large catalog without any figure.
    constexpr qsizetype batchSize = KelvraEncryptedProfileProbe::maximumProfiles;
    const QPointer<KelvraLatencyPasses> self(this);
    // Shared rather than copied for each result: queued deliveries keep the consumer alive on
    // their own, even when they run after this coroutine has ended.
    const Consumer consumer = std::make_shared<const std::function<void(const KelvraProfileLatency&)>>(std::move(onResult));
    Results results;
    qsizetype start = 0;
    // The body runs before the test, so an empty list still makes one probe call. With 5 profiles
    // and a batch size of 2, the batches start at 0, 2 and 4, and the loop ends with start at 6. A
    // pass that is cancelled or loses ownership returns what it has gathered so far.
    do {
        Results batch = co_await measureBatch(pass, profiles.mid(start, batchSize), consumer, cancellation);
        results.insert(batch);
        start += batchSize;
    } while (start < profiles.size() && self && self->owns(pass) && !cancellation.isCancelled());
    // The streamed results reach the regions before the whole set does.
    if (self) {
        co_await self->m_results->drained();
    }
    co_return results;
}

QCoro::Task<KelvraLatencyPasses::Results> KelvraLatencyPasses::measureBatch(Pass pass, QList<KelvraServerProfile> profiles,
    Consumer onResult, CancellationToken cancellation)
{
    // The batch has a token of its own, fired by whichever comes first: the caller's cancellation,
    // a newer pass or the time limit. Running out of time therefore stops this batch's probe
    // without cancelling the caller's token, and the next batch can still run.
    const CancellationToken probeCancellation;
    const quint64 forwarding = cancellation.onCancel([probeCancellation] { probeCancellation.cancel(); });
    const quint64 superseding = pass.superseded.onCancel([probeCancellation] { probeCancellation.cancel(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [probeCancellation] { probeCancellation.cancel(); });
    limit.start(m_measurementLimit);

    // Results arrive on the probe's thread; each is handed on from the main thread, and only
    // while these passes exist: a probe that ran past its limit may still report after they
    // went.
    auto onProbeResult = [self = QPointer<KelvraLatencyPasses>(this), onResult](const KelvraProfileLatency& result) {
        // The call is queued to the application object because the passes may be gone by the time
        // it runs; self is tested inside the queued call, on the main thread, where the passes
        // live. The result is captured by value since the probe's reference need not last that
        // long.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, onResult, result] {
            if (self) {
                self->m_results->push(onResult, result);
            }
        }, Qt::QueuedConnection);
    };
    // The wait is longer than the timer above, which gives a cancelled probe time to hand back
    // what it has. With a limit of 10 s and a grace of 2 s, the probe is told to stop at 10 s and
    // given up at 12 s. The code after this wait touches no member, as the passes may have been
    // destroyed meanwhile.
    std::optional<Results> results = co_await awaitWithin(m_measurementLimit + m_measurementGrace,
        m_measureProfiles(std::move(profiles), pass.batchID, pass.measurementGeneration, onProbeResult, probeCancellation));
    // Both tokens outlive the batch, so without the removal each batch of a long pass would leave
    // another callback behind on them.
    cancellation.remove(forwarding);
    pass.superseded.remove(superseding);
    if (!results) {
        probeCancellation.cancel();
        logLatency(QStringLiteral("latency_measurement_timeout batch=") + pass.batchID);
        // A batch that timed out counts as empty; measure goes on with the next one if the pass
        // still owns the measurement.
        co_return {};
    }
    co_return std::move(*results);
}

bool KelvraLatencyPasses::accept(const KelvraProfileLatency& result, const Pass& pass, qint64 currentGeneration)
{
    // Only the newest pass writes into the regions, so a late result of an earlier pass
    // never overwrites a newer measurement.
    if (pass.generation != currentGeneration || !belongsTo(result, pass) || m_newestBatchID != pass.batchID) {
        logLatency(QStringLiteral("latency_result_ignored profileId=%1 batch=%2 generation=%3 expected_batch=%4 expected_generation=%5")
                       .arg(result.profileId, result.batchID, result.measurementGeneration, pass.batchID, pass.measurementGeneration));
        return false;
    }
    const KelvraLatencyResult& latency = result.result;
    if (latency.error) {
        m_diagnostics.lastLatencyError = *latency.error;
        logLatency(QStringLiteral("latency_failed profileId=%1 reason=%2").arg(result.profileId, *latency.error));
    }
    if (latency.diagnosticStatus) {
        logLatency(QStringLiteral("latency_diagnostic profileId=%1 status=%2 batch=%3 probe=%4")
                       .arg(result.profileId, latency.diagnosticStatus->text(), pass.batchID, result.probeID));
    }
    // These two texts only feed the journal line. A latency of 42 gives "42" and "numeric"
    // whatever the status says; without one the model value is "nil", shown as "reachable" for a
    // suspected TCP interceptor and as "unavailable" otherwise. A failed result is accepted too,
    // so that its region can leave the checking state.
    QString shown = QStringLiteral("nil");
    QString display = isOfKind(latency.diagnosticStatus, KelvraLatencyStatus::Kind::tcpInterceptorSuspected) ? QStringLiteral("reachable")
                                                                                                          : QStringLiteral("unavailable");
    if (latency.latencyMs) {
        shown = QString::number(*latency.latencyMs);
        display = QStringLiteral("numeric");
    }
    logLatency(QStringLiteral("latency_ui_commit profileId=%1 batch=%2 probe=%3 generation=%4 model_latency_ms=%5 display=%6")
                   .arg(result.profileId, pass.batchID, result.probeID, pass.measurementGeneration, shown, display));
    return true;
}

void KelvraLatencyPasses::complete(const Pass& pass)
{
    logApp(QStringLiteral("latency_check_success batch=%1 generation=%2").arg(pass.batchID, pass.measurementGeneration));
    m_passCompleted = true;
}

void KelvraLatencyPasses::end(const Pass& pass, bool superseded)
{
    // The order decides what a slot of isMeasuringChanged reads: a superseded pass is already
    // "cancelled" by then, while a normal end still reads "measuring" and turns idle just
    // afterwards.
    if (superseded) {
        setRefreshState({ KelvraLatencyRefreshState::Phase::cancelled, pass.batchID });
    }
    setMeasuring(false);
    if (!superseded) {
        setRefreshState({ KelvraLatencyRefreshState::Phase::idle, pass.batchID });
    }
}

void KelvraLatencyPasses::invalidate()
{
    // Clearing the ownership makes owns() and release() false for a pass still running, so its
    // caller publishes no end over the invalidated state. Whether the start-up selection is
    // pending is left as it was.
    m_ownership.clear();
    m_newestBatchID.clear();
    m_newestSuperseded.cancel();
    setMeasuring(false);
    setRefreshState({ KelvraLatencyRefreshState::Phase::invalidated, {} });
    m_passCompleted = false;
}

bool KelvraLatencyPasses::markChecking(KelvraRegionItem& region)
{
    return rewritten(region, KelvraConnectionQuality::checking, region.latencyMs, region.latencyDiagnosticStatus);
}

bool KelvraLatencyPasses::applyResult(KelvraRegionItem& region, const KelvraLatencyResult& result)
{
    return rewritten(region, result.quality, result.latencyMs, result.diagnosticStatus);
}

bool KelvraLatencyPasses::markUnmeasured(KelvraRegionItem& region, const KelvraLatencyStatus& status)
{
    // A region that already received a streamed result keeps it; only one still waiting is given
    // up.
    if (region.quality != KelvraConnectionQuality::checking) {
        return false;
    }
    return rewritten(region, KelvraConnectionQuality::unavailable, std::nullopt, status);
}

bool KelvraLatencyPasses::belongsTo(const KelvraProfileLatency& result, const Pass& pass)
{
    return result.batchID == pass.batchID && result.measurementGeneration == pass.measurementGeneration;
}

void KelvraLatencyPasses::setMeasuring(bool value)
{
    if (m_isMeasuring != value) {
        m_isMeasuring = value;
        Q_EMIT isMeasuringChanged();
    }
}

void KelvraLatencyPasses::setRefreshState(KelvraLatencyRefreshState value)
{
    if (m_refreshState != value) {
        m_refreshState = std::move(value);
        Q_EMIT refreshStateChanged();
    }
}

} // namespace kelvra

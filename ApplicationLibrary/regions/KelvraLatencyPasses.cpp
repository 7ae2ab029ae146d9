#include "ApplicationLibrary/regions/KelvraLatencyPasses.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"
#include "ApplicationLibrary/regions/KelvraRegionChoice.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "Library/core/TimeLimit.h"
#include "Library/core/UuidText.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace kelvra {

using namespace KelvraRegionJournal;

namespace {

KelvraRegionItem measured(KelvraRegionItem region, const KelvraLatencyResult& result)
{
    region.quality = result.quality;
    region.latencyMs = result.latencyMs;
    region.latencyDiagnosticStatus = result.diagnosticStatus;
    return KelvraRegionChoice::withAvailability(std::move(region));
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
{
}

KelvraLatencyPasses::Pass KelvraLatencyPasses::begin(qint64 generation, qsizetype count, std::optional<QString> savedRegionID, qint64 manualRevision)
{
    Pass pass;
    pass.generation = generation;
    pass.owner = m_ownership.begin();
    pass.batchID = UuidText::random();
    pass.measurementGeneration = QStringLiteral("profile-%1-%2").arg(generation).arg(pass.batchID);
    pass.startup = m_startupSelectionPending;
    pass.savedRegionID = std::move(savedRegionID);
    pass.manualRevision = manualRevision;
    m_newestBatchID = pass.batchID;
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
    Results results;
    qsizetype start = 0;
    do {
        Results batch = co_await measureBatch(pass, profiles.mid(start, batchSize), onResult, cancellation);
        results.insert(batch);
        start += batchSize;
    } while (start < profiles.size() && self && self->owns(pass) && !cancellation.isCancelled());
    co_return results;
}

QCoro::Task<KelvraLatencyPasses::Results> KelvraLatencyPasses::measureBatch(Pass pass, QList<KelvraServerProfile> profiles,
    std::function<void(const KelvraProfileLatency&)> onResult, CancellationToken cancellation)
{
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
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, onResult, result] {
            if (self) {
                onResult(result);
            }
        }, Qt::QueuedConnection);
    };
    std::optional<Results> results = co_await awaitWithin(m_measurementLimit + m_measurementGrace,
        m_measureProfiles(std::move(profiles), pass.batchID, pass.measurementGeneration, onProbeResult, probeCancellation));
    cancellation.remove(forwarding);
    pass.superseded.remove(superseding);
    if (!results) {
        probeCancellation.cancel();
        logLatency(QStringLiteral("latency_measurement_timeout batch=") + pass.batchID);
        co_return {};
    }
    co_return std::move(*results);
}

bool KelvraLatencyPasses::accept(const KelvraProfileLatency& result, const Pass& pass, qint64 currentGeneration)
{
    // Only the newest pass writes into the regions, so a late result of an earlier pass
    // never overwrites a newer measurement.
    if (pass.generation != currentGeneration || result.batchID != pass.batchID || result.measurementGeneration != pass.measurementGeneration
        || m_newestBatchID != pass.batchID) {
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
    m_ownership.clear();
    m_newestBatchID.clear();
    m_newestSuperseded.cancel();
    setMeasuring(false);
    setRefreshState({ KelvraLatencyRefreshState::Phase::invalidated, {} });
    m_passCompleted = false;
}

QList<KelvraRegionItem> KelvraLatencyPasses::checking(QList<KelvraRegionItem> regions)
{
    for (KelvraRegionItem& region : regions) {
        region.quality = KelvraConnectionQuality::checking;
        region = KelvraRegionChoice::withAvailability(std::move(region));
    }
    return regions;
}

QList<KelvraRegionItem> KelvraLatencyPasses::withResult(QList<KelvraRegionItem> regions, const KelvraProfileLatency& result)
{
    for (KelvraRegionItem& region : regions) {
        if (region.server.id == result.profileId) {
            region = measured(std::move(region), result.result);
        }
    }
    return regions;
}

QList<KelvraRegionItem> KelvraLatencyPasses::withResults(QList<KelvraRegionItem> regions, const Results& results, const Pass& pass)
{
    for (KelvraRegionItem& region : regions) {
        const auto result = results.constFind(region.server.id);
        if (result != results.constEnd() && result->batchID == pass.batchID && result->measurementGeneration == pass.measurementGeneration) {
            region = measured(std::move(region), result->result);
        }
    }
    return regions;
}

QList<KelvraRegionItem> KelvraLatencyPasses::unmeasured(QList<KelvraRegionItem> regions, const QString& status)
{
    for (KelvraRegionItem& region : regions) {
        if (region.quality == KelvraConnectionQuality::checking) {
            region.quality = KelvraConnectionQuality::unavailable;
            region.latencyMs.reset();
            region.latencyDiagnosticStatus = KelvraLatencyStatus::fromText(status);
            region = KelvraRegionChoice::withAvailability(std::move(region));
        }
    }
    return regions;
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

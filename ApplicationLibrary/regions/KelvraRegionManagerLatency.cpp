// Latency passes: the cached profiles go to the isolated probe, each result is committed
// to the regions as it streams in, the whole set is applied at the end, and the first
// completed pass settles the start-up selection.

#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsState.h"
#include "ApplicationLibrary/catalog/KelvraUuidText.h"
#include "ApplicationLibrary/regions/KelvraLatencyTestMode.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/TimeLimit.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/TunnelControl.h"

#include <QTimer>

namespace kelvra {

using namespace KelvraRegionJournal;

namespace {

const QString kTcpInterceptorSuspected = QStringLiteral("tcp_interceptor_suspected");

KelvraRegionItem withResult(KelvraRegionItem region, const KelvraLatencyResult& result)
{
    region.quality = result.quality;
    region.latencyMs = result.latencyMs;
    region.latencyDiagnosticStatus = result.diagnosticStatus;
    return KelvraRegionChoice::withAvailability(std::move(region));
}

} // namespace

QCoro::Task<void> KelvraRegionManager::runLatencyPass(bool prepareAfterPass, qint64 generation, CancellationToken cancellation)
{
    if (!isCurrent(generation, cancellation) || m_cachedProfiles.isEmpty()) {
        co_return;
    }
    // A test harness measures on its own; the selection and the start-up preparation
    // still need to happen without a measurement.
    if (KelvraLatencyTestMode::isActive(m_environment.launchArguments())) {
        restoreSelection();
        if (prepareAfterPass) {
            co_await prepareAtStartup(generation, cancellation);
        }
        co_return;
    }

    const Pass pass = beginLatencyPass(generation);
    const KelvraRegionEnvironment::Results results = co_await measure(pass, cancellation);
    if (!passIsCurrent(pass, cancellation)) {
        finishLatencyPass(pass, cancellation);
        co_return;
    }
    QList<KelvraRegionItem> measured = m_regions;
    for (KelvraRegionItem& region : measured) {
        const auto result = results.constFind(region.profileId);
        if (result != results.constEnd() && result->batchID == pass.batchID
            && result->measurementGeneration == pass.measurementGeneration) {
            region = withResult(region, result->result);
        }
    }
    setRegions(std::move(measured));
    logApp(QStringLiteral("latency_check_success batch=%1 generation=%2").arg(pass.batchID, pass.measurementGeneration));
    m_latencyPassCompleted = true;

    if (Variant::useSystemExtension && pass.startup && !co_await applyStartupFallback(pass, cancellation)) {
        finishLatencyPass(pass, cancellation);
        co_return;
    }
    restoreSelection();
    if (prepareAfterPass) {
        co_await prepareAtStartup(generation, cancellation);
    }
    finishLatencyPass(pass, cancellation);
}

KelvraRegionManager::Pass KelvraRegionManager::beginLatencyPass(qint64 generation)
{
    Pass pass;
    pass.generation = generation;
    pass.owner = m_measurementOwnership.begin();
    pass.batchID = UuidText::random();
    pass.measurementGeneration = QStringLiteral("profile-%1-%2").arg(generation).arg(pass.batchID);
    pass.startup = m_startupSelectionPending;
    pass.savedRegionID = KelvraRegionStorage::selectedRegionID();
    pass.manualRevision = m_manualSelectionRevision;
    m_measurementBatchID = pass.batchID;

    logApp(QStringLiteral("latency_check_start count=%1 batch=%2 generation=%3")
               .arg(m_cachedProfiles.size())
               .arg(pass.batchID, pass.measurementGeneration));
    setIsMeasuring(true);
    setLatencyRefreshState(QStringLiteral("measuring:") + pass.batchID);
    m_latencyPassCompleted = false;
    QList<KelvraRegionItem> checking = m_regions;
    for (KelvraRegionItem& region : checking) {
        region.quality = KelvraConnectionQuality::checking;
        region = KelvraRegionChoice::withAvailability(std::move(region));
    }
    setRegions(std::move(checking));
    return pass;
}

bool KelvraRegionManager::passIsCurrent(const Pass& pass, const CancellationToken& cancellation) const
{
    return isCurrent(pass.generation, cancellation) && m_measurementOwnership.isOwner(pass.owner);
}

// The probe, bounded in time: it is cancelled after the measurement limit (it may be
// waiting behind other batches), and abandoned when it still has not ended after the
// grace period, so the measuring state always ends.
QCoro::Task<KelvraRegionEnvironment::Results> KelvraRegionManager::measure(Pass pass, CancellationToken cancellation)
{
    const KelvraRegionEnvironment& environment = m_environment;
    const CancellationToken probeCancellation;
    const quint64 forwarding = cancellation.onCancel([probeCancellation] { probeCancellation.cancel(); });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [probeCancellation] { probeCancellation.cancel(); });
    limit.start(environment.measurementLimit);

    // Results arrive on the probe's thread; each is committed on the main thread.
    auto onResult = [this, pass](const KelvraProfileLatency& result) {
        QMetaObject::invokeMethod(this, [this, pass, result] { commitLatencyResult(result, pass); }, Qt::QueuedConnection);
    };
    std::optional<KelvraRegionEnvironment::Results> results = co_await awaitWithin(environment.measurementLimit + environment.measurementGrace,
        environment.measureProfiles(m_cachedProfiles, pass.batchID, pass.measurementGeneration, onResult, probeCancellation));
    cancellation.remove(forwarding);
    if (!results) {
        probeCancellation.cancel();
        logLatency(QStringLiteral("latency_measurement_timeout batch=") + pass.batchID);
        co_return {};
    }
    co_return std::move(*results);
}

void KelvraRegionManager::commitLatencyResult(const KelvraProfileLatency& result, const Pass& pass)
{
    // Only the newest pass writes into the regions, so a late result of an earlier pass
    // never overwrites a newer measurement.
    if (pass.generation != m_profileOperationGeneration || result.batchID != pass.batchID
        || result.measurementGeneration != pass.measurementGeneration || m_measurementBatchID != pass.batchID) {
        logLatency(QStringLiteral("latency_result_ignored profileId=%1 batch=%2 generation=%3 expected_batch=%4 expected_generation=%5")
                       .arg(result.profileId, result.batchID, result.measurementGeneration, pass.batchID, pass.measurementGeneration));
        return;
    }
    const KelvraLatencyResult& latency = result.result;
    if (latency.error) {
        m_environment.diagnostics.lastLatencyError = *latency.error;
        logLatency(QStringLiteral("latency_failed profileId=%1 reason=%2").arg(result.profileId, *latency.error));
    }
    if (latency.diagnosticStatus) {
        logLatency(QStringLiteral("latency_diagnostic profileId=%1 status=%2 batch=%3 probe=%4")
                       .arg(result.profileId, *latency.diagnosticStatus, pass.batchID, result.probeID));
    }
    QString shown = QStringLiteral("nil");
    QString display = latency.diagnosticStatus == kTcpInterceptorSuspected ? QStringLiteral("reachable") : QStringLiteral("unavailable");
    if (latency.latencyMs) {
        shown = QString::number(*latency.latencyMs);
        display = QStringLiteral("numeric");
    }
    logLatency(QStringLiteral("latency_ui_commit profileId=%1 batch=%2 probe=%3 generation=%4 model_latency_ms=%5 display=%6")
                   .arg(result.profileId, pass.batchID, result.probeID, pass.measurementGeneration, shown, display));
    applyResult(result);
}

void KelvraRegionManager::applyResult(const KelvraProfileLatency& result)
{
    QList<KelvraRegionItem> updated = m_regions;
    for (KelvraRegionItem& region : updated) {
        if (region.profileId == result.profileId) {
            region = withResult(region, result.result);
        }
    }
    setRegions(std::move(updated));
}

void KelvraRegionManager::finishLatencyPass(const Pass& pass, const CancellationToken& cancellation)
{
    if (!m_measurementOwnership.finish(pass.owner)) {
        return;
    }
    const bool generationCurrent = pass.generation == m_profileOperationGeneration;
    const bool superseded = cancellation.isCancelled() || !generationCurrent;
    if (superseded) {
        const QString status = generationCurrent ? QStringLiteral("urltest_cancelled") : QStringLiteral("measurement_superseded");
        QList<KelvraRegionItem> ended = m_regions;
        for (KelvraRegionItem& region : ended) {
            if (region.quality == KelvraConnectionQuality::checking) {
                region.quality = KelvraConnectionQuality::unavailable;
                region.latencyMs.reset();
                region.latencyDiagnosticStatus = status;
                region = KelvraRegionChoice::withAvailability(std::move(region));
            }
        }
        setRegions(std::move(ended));
        setLatencyRefreshState(QStringLiteral("cancelled:") + pass.batchID);
    }
    setIsMeasuring(false);
    if (!superseded) {
        setLatencyRefreshState(QStringLiteral("idle:") + pass.batchID);
    }
}

// Moves the selection off a saved region whose authenticated probe failed, once per run.
// False when the pass was superseded meanwhile.
QCoro::Task<bool> KelvraRegionManager::applyStartupFallback(Pass pass, CancellationToken cancellation)
{
    m_startupSelectionPending = false;
    const bool idle = co_await tunnelIdle();
    if (!passIsCurrent(pass, cancellation)) {
        co_return false;
    }
    if (KelvraRegionStorage::selectedRegionID() != pass.savedRegionID) {
        co_return true;
    }
    const bool noManualSelection = pass.manualRevision == 0 && m_manualSelectionRevision == 0;
    const std::optional<KelvraRegionItem> fallback = KelvraRegionChoice::regionStartupFallback(
        m_regions, pass.savedRegionID, m_latencyPassCompleted, true, noManualSelection, idle);
    if (fallback) {
        KelvraRegionStorage::saveSelection(*fallback);
        setSelectedRegion(fallback);
        logRegion(QStringLiteral("region_startup_authenticated_fallback id=") + fallback->id);
    }
    co_return true;
}

namespace {

// True when no tunnel of the product is installed, or the installed one is neither starting,
// running nor stopping; throws when the installed configuration cannot be read.
QCoro::Task<bool> installedTunnelIdle(TunnelControl& tunnel)
{
    if (!co_await tunnel.load()) {
        co_return true;
    }
    const TunnelStatus status = tunnel.status();
    co_return status == TunnelStatus::disconnected || status == TunnelStatus::invalid;
}

} // namespace

// False when the installed tunnel cannot be asked in time, as for any failure to load it.
QCoro::Task<bool> KelvraRegionManager::tunnelIdle()
{
    try {
        const std::optional<bool> idle
            = co_await awaitWithin(m_environment.tunnelQueryLimit, installedTunnelIdle(m_environment.tunnel));
        co_return idle.value_or(false);
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace kelvra

// The order of a latency pass: begin it, let its results stream into the regions, apply
// the whole set, settle the start-up selection and end it. The passes themselves are
// KelvraLatencyPasses.

#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include "ApplicationLibrary/regions/KelvraLatencyTestMode.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/CancelledError.h"
#include "Library/core/TimeLimit.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/TunnelControl.h"

#include <QPointer>

namespace kelvra {

using namespace KelvraRegionJournal;
using Pass = KelvraLatencyPasses::Pass;

QCoro::Task<void> KelvraRegionManager::runLatencyPass(bool prepareAfterPass, qint64 generation, CancellationToken cancellation)
{
    if (!isCurrent(generation, cancellation) || m_list.isEmpty()) {
        co_return;
    }
    // A test harness measures on its own; the selection and the start-up preparation
    // still need to happen without a measurement.
    const QPointer<KelvraRegionManager> self(this);
    if (KelvraLatencyTestMode::isActive(m_environment.launchArguments())) {
        restoreSelection();
        if (prepareAfterPass) {
            co_await prepareAtStartup(generation, cancellation);
        }
        co_return;
    }

    const Pass pass = m_latency.begin(generation, m_list.profiles().size(), KelvraRegionStorage::selectedRegionID(), m_manualSelectionRevision);
    setRegions(KelvraLatencyPasses::checking(m_regions));
    const KelvraLatencyPasses::Results results = co_await m_latency.measure(pass, m_list.profiles(),
        [this, pass](const KelvraProfileLatency& result) { commitLatencyResult(result, pass); }, cancellation);
    if (!self) {
        co_return;
    }
    if (!passIsCurrent(pass, cancellation)) {
        finishLatencyPass(pass, cancellation);
        co_return;
    }
    setRegions(KelvraLatencyPasses::withResults(m_regions, results, pass));
    m_latency.complete(pass);

    if (Variant::useSystemExtension && pass.startup && !co_await applyStartupFallback(pass, cancellation)) {
        if (self) {
            finishLatencyPass(pass, cancellation);
        }
        co_return;
    }
    restoreSelection();
    if (prepareAfterPass) {
        co_await prepareAtStartup(generation, cancellation);
    }
    if (self) {
        finishLatencyPass(pass, cancellation);
    }
}

bool KelvraRegionManager::passIsCurrent(const Pass& pass, const CancellationToken& cancellation) const
{
    return isCurrent(pass.generation, cancellation) && m_latency.owns(pass);
}

void KelvraRegionManager::commitLatencyResult(const KelvraProfileLatency& result, const Pass& pass)
{
    if (m_latency.accept(result, pass, m_profileOperationGeneration)) {
        setRegions(KelvraLatencyPasses::withResult(m_regions, result));
    }
}

void KelvraRegionManager::finishLatencyPass(const Pass& pass, const CancellationToken& cancellation)
{
    if (!m_latency.release(pass)) {
        return;
    }
    const bool generationCurrent = pass.generation == m_profileOperationGeneration;
    const bool superseded = cancellation.isCancelled() || !generationCurrent;
    if (superseded) {
        const QString status = generationCurrent ? QStringLiteral("urltest_cancelled") : QStringLiteral("measurement_superseded");
        setRegions(KelvraLatencyPasses::unmeasured(m_regions, status));
    }
    m_latency.end(pass, superseded);
}

// Moves the selection off a saved region whose authenticated probe failed, once per run.
// False when the pass was superseded meanwhile.
QCoro::Task<bool> KelvraRegionManager::applyStartupFallback(Pass pass, CancellationToken cancellation)
{
    m_latency.settleStartupSelection();
    const QPointer<KelvraRegionManager> self(this);
    const bool idle = co_await tunnelIdle();
    if (!self || !passIsCurrent(pass, cancellation)) {
        co_return false;
    }
    if (KelvraRegionStorage::selectedRegionID() != pass.savedRegionID) {
        co_return true;
    }
    const bool noManualSelection = pass.manualRevision == 0 && m_manualSelectionRevision == 0;
    const std::optional<KelvraRegionItem> fallback = KelvraRegionChoice::regionStartupFallback(
        m_regions, pass.savedRegionID, m_latency.passCompleted(), true, noManualSelection, idle);
    if (fallback) {
        KelvraRegionStorage::saveSelection(*fallback);
        setSelectedRegion(fallback);
        logRegion(QStringLiteral("region_startup_authenticated_fallback id=") + fallback->server.id);
    }
    co_return true;
}

namespace {

// True when no tunnel of the product is installed, or the installed one is neither starting,
// running nor stopping; throws when the installed configuration cannot be read.
// The caller stops waiting after its limit, and this goes on alone: the tunnel control may
// be gone by the time the load ends.
QCoro::Task<bool> installedTunnelIdle(QPointer<TunnelControl> tunnel)
{
    if (!co_await tunnel->load()) {
        co_return true;
    }
    if (!tunnel) {
        throw CancelledError();
    }
    const TunnelStatus status = tunnel->status();
    co_return status == TunnelStatus::disconnected || status == TunnelStatus::invalid;
}

} // namespace

// False when the installed tunnel cannot be asked in time, as for any failure to load it.
QCoro::Task<bool> KelvraRegionManager::tunnelIdle()
{
    try {
        const std::optional<bool> idle = co_await awaitWithin(m_environment.tunnelQueryLimit, installedTunnelIdle(&m_environment.tunnel));
        co_return idle.value_or(false);
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace kelvra

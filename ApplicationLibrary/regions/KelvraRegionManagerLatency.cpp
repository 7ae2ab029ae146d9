// The order of a latency pass: begin it, let its results stream into the regions, apply
// the whole set, settle the start-up selection and end it. The passes themselves are
// KelvraLatencyPasses.

#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include "ApplicationLibrary/regions/KelvraLatencyTestMode.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/CancelledError.h"
#include "Library/core/TimeLimit.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/TunnelControl.h"

#include <QPointer>

namespace kelvra {
namespace {

using Pass = KelvraLatencyPasses::Pass;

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

// False when the installed tunnel cannot be asked in time, as for any failure to load it.
QCoro::Task<bool> tunnelIdle(const KelvraRegionEnvironment& environment)
{
    try {
        const std::optional<bool> idle = co_await awaitWithin(environment.tunnelQueryLimit, installedTunnelIdle(&environment.tunnel));
        co_return idle.value_or(false);
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace

QCoro::Task<void> KelvraRegionManager::runLatencyPass(bool prepareAfterPass, qint64 generation, CancellationToken cancellation)
{
    if (!m_operations.isCurrent(generation, cancellation) || m_list.isEmpty()) {
        co_return;
    }
    // A test harness measures on its own; the selection and the start-up preparation
    // still need to happen without a measurement.
    if (KelvraLatencyTestMode::isActive(m_environment.launchArguments())) {
        m_selection.restore(m_latency.passCompleted());
        if (prepareAfterPass) {
            co_await prepareAtStartup(generation, cancellation);
        }
        co_return;
    }

    const QPointer<KelvraRegionManager> self(this);
    const Pass pass = m_latency.begin(generation, m_list.profiles().size(), KelvraRegionStorage::selectedRegionID(),
        m_operations.manualSelectionRevision());
    const auto passIsCurrent = [this, &pass, &cancellation] {
        return m_operations.isCurrent(pass.generation, cancellation) && m_latency.owns(pass);
    };
    // Ends the pass; the regions a superseded one left checking are marked unmeasured.
    const auto finish = [this, &pass, &cancellation] {
        if (!m_latency.release(pass)) {
            return;
        }
        const bool generationCurrent = pass.generation == m_operations.generation();
        const bool superseded = cancellation.isCancelled() || !generationCurrent;
        if (superseded) {
            const KelvraLatencyStatus status
                = KelvraLatencyStatus::fromText(generationCurrent ? QStringLiteral("urltest_cancelled") : QStringLiteral("measurement_superseded"));
            m_selection.updateRegions([&status](KelvraRegionItem& region) { return KelvraLatencyPasses::markUnmeasured(region, status); });
        }
        m_latency.end(pass, superseded);
    };

    m_selection.updateRegions(&KelvraLatencyPasses::markChecking);
    const KelvraLatencyPasses::Results results = co_await m_latency.measure(pass, m_list.profiles(),
        [this, pass](const KelvraProfileLatency& result) {
            if (m_latency.accept(result, pass, m_operations.generation())) {
                m_selection.updateRegion(result.profileId,
                    [&result](KelvraRegionItem& region) { return KelvraLatencyPasses::applyResult(region, result.result); });
            }
        },
        cancellation);
    if (!self) {
        co_return;
    }
    if (!passIsCurrent()) {
        finish();
        co_return;
    }
    m_selection.updateRegions([&results, &pass](KelvraRegionItem& region) {
        const auto result = results.constFind(region.server.id);
        return result != results.constEnd() && KelvraLatencyPasses::belongsTo(*result, pass)
            && KelvraLatencyPasses::applyResult(region, result->result);
    });
    m_latency.complete(pass);

    // Moves the selection off a saved region whose authenticated probe failed, once per run.
    if (Variant::useSystemExtension && pass.startup) {
        m_latency.settleStartupSelection();
        const bool idle = co_await tunnelIdle(m_environment);
        if (!self) {
            co_return;
        }
        if (!passIsCurrent()) {
            finish();
            co_return;
        }
        if (KelvraRegionStorage::selectedRegionID() == pass.savedRegionID) {
            const bool noManualSelection = pass.manualRevision == 0 && m_operations.manualSelectionRevision() == 0;
            m_selection.applyStartupFallback(pass.savedRegionID, m_latency.passCompleted(), noManualSelection, idle);
        }
    }
    m_selection.restore(m_latency.passCompleted());
    if (prepareAfterPass) {
        co_await prepareAtStartup(generation, cancellation);
        if (!self) {
            co_return;
        }
    }
    finish();
}

} // namespace kelvra

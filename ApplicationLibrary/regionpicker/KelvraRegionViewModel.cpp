/*
 * Turns the region manager's state into one of four screen contents and runs a pick as a
 * coroutine. Manager signals are forwarded without state, so a listener reads the getters again. A
 * pick goes through the manager, then restarts the tunnel if it was running, and ends in `picked`,
 * a stored error or, when cancelled, neither.
 */
#include "ApplicationLibrary/regionpicker/KelvraRegionViewModel.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/regions/KelvraRegionError.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Error.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {
namespace {

void logPick(const QString& message) { KelvraDiagnosticsLogger::log(QStringLiteral("region"), message); }

} // namespace

KelvraRegionViewModel::KelvraRegionViewModel(KelvraRegionManager& regionManager, TunnelControl* tunnel,
    KelvraReconnectHelper::Limits reconnectLimits, QObject* parent)
    : QObject(parent)
    , m_manager(&regionManager)
    , m_tunnel(tunnel)
    , m_reconnectLimits(reconnectLimits)
{
    // The braced list needs one common signal type, so `regionChanged`, which carries an index, is
    // connected separately below.
    for (auto signal : { &KelvraRegionManager::regionsChanged, &KelvraRegionManager::selectedRegionChanged,
             &KelvraRegionManager::isLoadingChanged, &KelvraRegionManager::isMeasuringChanged, &KelvraRegionManager::loadErrorChanged,
             &KelvraRegionManager::usingCachedProfilesChanged, &KelvraRegionManager::latencyRefreshStateChanged }) {
        QObject::connect(&regionManager, signal, this, &KelvraRegionViewModel::changed);
    }
    QObject::connect(&regionManager, &KelvraRegionManager::regionChanged, this, &KelvraRegionViewModel::regionChanged);
}

KelvraRegionViewModel::Content KelvraRegionViewModel::content() const
{
    if (!m_manager) {
        return Content::loading;
    }
    const bool empty = m_manager->regions().isEmpty();
    // A filled list wins over both loading and a load error, so reloading it keeps the tiles on
    // screen. With an empty list, loading is tested before the error, so a new attempt shows
    // loading even while an old error is still set.
    if (m_manager->isLoading() && empty) {
        return Content::loading;
    }
    if (m_manager->loadError() && empty) {
        return Content::loadError;
    }
    return empty ? Content::empty : Content::list;
}

bool KelvraRegionViewModel::tilesLocked() const { return m_selecting || (m_manager && m_manager->isMeasuring()); }

void KelvraRegionViewModel::recheck()
{
    if (m_manager) {
        m_manager->refresh();
    }
}

bool KelvraRegionViewModel::tunnelRuns() const { return m_tunnel && m_tunnel->hasProfile() && isActive(m_tunnel->status()); }

QCoro::Task<void> KelvraRegionViewModel::selectRegion(KelvraRegionItem region)
{
    // This object, the manager and the tunnel can be destroyed while the coroutine is suspended.
    // After the first `co_await` the body therefore uses only locals and guarded pointers, and
    // `region` is taken by value so that it lives in the coroutine frame.
    QPointer<KelvraRegionViewModel> self(this);
    QPointer<KelvraRegionManager> manager = m_manager;
    if (!region.available || !manager) {
        co_return;
    }
    // The selected region again does nothing, unless its preparation failed: then the tap
    // is how the user tries it once more.
    const std::optional<KelvraRegionItem> selected = manager->selectedRegion();
    if (selected && selected->server.id == region.server.id && manager->profileReady()) {
        co_return;
    }
    setSelecting(true);
    // Sampled before the import: the tunnel's state at the moment of the pick decides on the
    // restart, even if it changes during the wait.
    const bool runs = tunnelRuns();
    QPointer<TunnelControl> tunnel = m_tunnel;
    const KelvraReconnectHelper::Limits limits = m_reconnectLimits;
    std::exception_ptr failure;
    try {
        co_await manager->selectRegion(region);
        if (runs) {
            // A tunnel object that vanished during the import counts as a failed restart, so the
            // pick ends in an error although the manager has already finished its part.
            const bool restarted = tunnel && co_await KelvraReconnectHelper::reconnect(*tunnel, KelvraReconnectReason::regionChange, limits);
            if (!restarted) {
                throw KelvraRegionError::reconnectFailed();
            }
        }
        logPick(QStringLiteral("region_profile_import_success"));
        if (self) {
            Q_EMIT self->picked();
        }
    } catch (const CancelledError&) {
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled pick leaves `failure` null, so it is neither logged nor shown and only the
    // selecting flag is reset.
    if (failure) {
        logPick(QStringLiteral("region_profile_import_fail"));
        if (self) {
            self->setSelectionError(describeError(failure));
        }
    }
    // `self` is tested again because a slot on `picked` or `selectionErrorChanged` may have
    // destroyed this object. Those slots still see `selecting()` as true.
    if (self) {
        self->setSelecting(false);
    }
}

void KelvraRegionViewModel::clearSelectionError() { setSelectionError(std::nullopt); }

void KelvraRegionViewModel::setSelecting(bool selecting)
{
    if (selecting != m_selecting) {
        m_selecting = selecting;
        Q_EMIT selectingChanged();
    }
}

// Every failure is told, even one that reads as the one before.
void KelvraRegionViewModel::setSelectionError(std::optional<QString> error)
{
    m_selectionError = std::move(error);
    Q_EMIT selectionErrorChanged();
}

} // namespace kelvra

// The manager's start-up, the region load with its fallbacks, the rebuild of the region
// list, the restoration of the selection and the visible-status refresh.

#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/CancelledError.h"
#include "Library/storage/KelvraTunnelStateStore.h"

#include <QPointer>

namespace kelvra {

using namespace KelvraRegionJournal;

// ---- Start-up ----

QCoro::Task<void> KelvraRegionManager::startUp()
{
    const QPointer<KelvraRegionManager> self(this);
    co_await checkInstalledProfile();
    if (self) {
        co_await refresh();
    }
}

QCoro::Task<void> KelvraRegionManager::checkInstalledProfile()
{
    if (!m_preparedProfileId) {
        co_return;
    }
    KelvraAccountStore& account = m_environment.account;
    const std::optional<KelvraPreparedProfile> record = KelvraTunnelStateStore::shared().prepared();
    if (!record || record->ownerID != account.accountOwnerID()) {
        co_return;
    }
    const QUuid accountGeneration = account.generation();
    const qint64 generation = m_profileOperationGeneration;
    const QPointer<KelvraRegionManager> self(this);
    const bool exists = co_await KelvraProfileImporter::profileFileExists(KelvraProfileImporter::productProfileName);
    // A sign-in, sign-out or newer region operation meanwhile decides readiness itself.
    if (self && exists && account.generation() == accountGeneration && generation == m_profileOperationGeneration) {
        setProfileReady(true);
        logProfile(QStringLiteral("profile_ready_true source=installed_profile"));
    }
}

// ---- Region load ----

bool KelvraRegionManager::isCurrent(qint64 generation, const CancellationToken& cancellation) const
{
    return !cancellation.isCancelled() && generation == m_profileOperationGeneration;
}

QCoro::Task<void> KelvraRegionManager::refresh()
{
    co_await m_refreshTaskSlot.run([this](QUuid runID, CancellationToken cancellation) { return refreshOperation(runID, cancellation); });
}

QCoro::Task<void> KelvraRegionManager::refreshOperation(QUuid runID, CancellationToken cancellation)
{
    const qint64 generation = ++m_profileOperationGeneration;
    co_await loadRegions(generation, runID, cancellation);
}

QCoro::Task<void> KelvraRegionManager::loadRegions(qint64 generation, QUuid runID, CancellationToken cancellation)
{
    logProfile(QStringLiteral("profile_lifecycle_start"));
    logApp(QStringLiteral("regions_load_start"));
    setIsLoading(true);
    setLoadError(std::nullopt);

    // The manager may be destroyed while a request is out (its client aborts the request
    // as it goes): nothing of it is touched after that.
    const QPointer<KelvraRegionManager> self(this);
    std::optional<QList<KelvraServerProfile>> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await m_list.fetch(cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (isCurrent(generation, cancellation)) {
        if (fetched) {
            if (!fetched->isEmpty()) {
                m_list.replace(*fetched);
                setUsingCachedProfiles(false);
            }
            rebuildRegions();
            logProfile(QStringLiteral("regions_loaded count=%1").arg(m_list.profiles().size()));
            co_await runLatencyPass(true, generation, cancellation);
            if (!self) {
                co_return;
            }
            if (isCurrent(generation, cancellation)) {
                restoreSelection();
                logApp(QStringLiteral("regions_load_success count=%1").arg(m_list.profiles().size()));
            }
        } else {
            co_await loadFallback(generation, describeError(failure), cancellation);
            if (!self) {
                co_return;
            }
        }
    }
    // A load that a newer run replaced leaves the loading state to that run.
    if (m_refreshTaskSlot.owns(runID)) {
        setIsLoading(false);
    }
}

// The primary source failed with `reason`: the cache file (only while nothing is in
// memory), else the public catalog, else the profiles in memory.
QCoro::Task<void> KelvraRegionManager::loadFallback(qint64 generation, QString reason, CancellationToken cancellation)
{
    if (!m_list.restoreFromCache()) {
        const QPointer<KelvraRegionManager> self(this);
        QList<KelvraServerProfile> servers;
        try {
            servers = co_await m_list.fetchPublicCatalog(cancellation);
        } catch (...) {
            // Only the primary source's error is reported.
        }
        if (!self || !isCurrent(generation, cancellation)) {
            co_return;
        }
        if (!servers.isEmpty()) {
            m_list.replace(servers);
            setUsingCachedProfiles(true);
            rebuildRegions();
            logProfile(QStringLiteral("regions_loaded count=%1").arg(servers.size()));
            co_await runLatencyPass(false, generation, cancellation);
            if (!self || !isCurrent(generation, cancellation)) {
                co_return;
            }
            restoreSelection();
            if (m_profileReady) {
                logProfile(QStringLiteral("profile_retained source=installed_profile reason=subscription_profiles_unavailable"));
            } else {
                setProfilePrepareError(reason);
            }
            logApp(QStringLiteral("regions_load_fallback source=public_catalog count=%1 reason=%2").arg(servers.size()).arg(reason));
            co_return;
        }
    }
    if (!m_list.isEmpty()) {
        setUsingCachedProfiles(true);
        rebuildRegions();
        logProfile(QStringLiteral("regions_loaded count=%1").arg(m_list.profiles().size()));
        const bool connectable = m_list.hasConnectableProfile();
        const QPointer<KelvraRegionManager> self(this);
        co_await runLatencyPass(connectable, generation, cancellation);
        if (!self || !isCurrent(generation, cancellation)) {
            co_return;
        }
        restoreSelection();
        if (!connectable && !m_profileReady) {
            setLoadError(reason);
        }
        logApp(QStringLiteral("regions_load_fail using_cache reason=") + reason);
        co_return;
    }
    setLoadError(reason);
    setRegions({});
    logApp(QStringLiteral("regions_load_fail reason=") + reason);
    logProfile(QStringLiteral("profile_lifecycle_error reason=regions_load_fail"));
    if (!m_profileReady) {
        logProfile(QStringLiteral("profile_ready_false reason=regions_load_fail"));
    }
}

// ---- Region list and selection ----

void KelvraRegionManager::rebuildRegions() { setRegions(m_list.regions(m_regions, m_currentLanguage)); }

void KelvraRegionManager::restoreSelection()
{
    if (const std::optional<QString> savedID = KelvraRegionStorage::selectedRegionID()) {
        for (const KelvraRegionItem& region : m_regions) {
            if (region.server.id == *savedID) {
                setSelectedRegion(region);
                return;
            }
        }
    }
    const std::optional<KelvraRegionItem> choice = KelvraRegionChoice::automaticSelection(m_regions, m_latency.passCompleted());
    if (!choice) {
        return;
    }
    setSelectedRegion(choice);
    KelvraRegionStorage::saveSelection(*choice);
    logRegion(QStringLiteral("region_auto_selected id=") + choice->server.id);
}

void KelvraRegionManager::setLanguage(KelvraLanguage language)
{
    if (language == m_currentLanguage) {
        return;
    }
    m_currentLanguage = language;
    rebuildRegions();
    restoreSelection();
}

// ---- Visible-status refresh ----

QCoro::Task<void> KelvraRegionManager::refreshVisibleStatus()
{
    if (m_isLoading || isMeasuring() || m_isPreparingProfile) {
        co_return;
    }
    const qint64 generation = m_profileOperationGeneration;
    co_await m_visibleStatusRefreshTaskSlot.run(
        [this, generation](QUuid, CancellationToken cancellation) { return visibleStatusRefreshOperation(generation, cancellation); });
}

QCoro::Task<void> KelvraRegionManager::visibleStatusRefreshOperation(qint64 generation, CancellationToken cancellation)
{
    const QPointer<KelvraRegionManager> self(this);
    std::optional<QList<KelvraServerProfile>> fetched;
    QString failure;
    try {
        fetched = co_await m_list.fetch(cancellation);
        if (cancellation.isCancelled()) {
            throw CancelledError();
        }
    } catch (...) {
        failure = describeError(std::current_exception());
        fetched.reset();
    }
    if (!self) {
        co_return;
    }
    if (!fetched) {
        logApp(QStringLiteral("visible_server_status_refresh_fail using_cache reason=") + failure);
        co_await runLatencyPass(false, generation, cancellation);
        co_return;
    }
    if (generation != m_profileOperationGeneration) {
        co_return;
    }
    if (!fetched->isEmpty()) {
        m_list.replace(*fetched);
        setUsingCachedProfiles(false);
        rebuildRegions();
        restoreSelection();
        logApp(QStringLiteral("visible_server_status_refresh_success count=%1").arg(fetched->size()));
    }
    co_await runLatencyPass(false, generation, cancellation);
}

} // namespace kelvra

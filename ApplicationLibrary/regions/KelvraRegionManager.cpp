// The manager's state, its start-up, the region load with its fallbacks, the rebuild of
// the region list, the restoration of the selection and the visible-status refresh.

#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraProfileService.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/catalog/KelvraVlessToRoziRudConverter.h"
#include "ApplicationLibrary/regions/KelvraCatalogCache.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/KelvraTunnelStateStore.h"

#include <QHash>
#include <QTimer>

namespace kelvra {

using namespace KelvraRegionJournal;

KelvraRegionManager& KelvraRegionManager::shared() { return SharedInstance<KelvraRegionManager>::get("KelvraRegionManager"); }

KelvraRegionManager::KelvraRegionManager(KelvraRegionEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(environment.filled())
    , m_preparedProfileId(KelvraRegionStorage::preparedProfileID())
    , m_currentLanguage(KelvraLanguage::current())
{
    m_selectedRegion = KelvraRegionStorage::loadSelection();
    logApp(QStringLiteral("app_start"));
    KelvraAccountStore& account = m_environment.account;
    QObject::connect(&account, &KelvraAccountStore::accountChanged, this, &KelvraRegionManager::reset);
    QObject::connect(&account, &KelvraAccountStore::signedIn, this, [this] { refresh(); });
    // The routing store proves new rule sets with the link of the region the user will use.
    const auto updateProbeLink = [this] {
        m_environment.routing.setProbeLink(m_selectedRegion ? std::optional(m_selectedRegion->vlessUri) : std::nullopt);
    };
    QObject::connect(this, &KelvraRegionManager::selectedRegionChanged, this, updateProbeLink);
    updateProbeLink();
    // From the event loop, once whoever made the manager has connected to it.
    QTimer::singleShot(0, this, [this] { startUp(); });
}

// ---- Start-up ----

QCoro::Task<void> KelvraRegionManager::startUp()
{
    co_await checkInstalledProfile();
    co_await refresh();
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
    const bool exists = co_await KelvraProfileImporter::profileFileExists(KelvraProfileImporter::productProfileName);
    // A sign-in, sign-out or newer region operation meanwhile decides readiness itself.
    if (exists && account.generation() == accountGeneration && generation == m_profileOperationGeneration) {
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

    std::optional<QList<KelvraServerProfile>> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await fetchProfiles(cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (isCurrent(generation, cancellation)) {
        if (fetched) {
            if (!fetched->isEmpty()) {
                m_cachedProfiles = *fetched;
                setUsingCachedProfiles(false);
            }
            rebuildRegions();
            logProfile(QStringLiteral("regions_loaded count=%1").arg(m_cachedProfiles.size()));
            co_await runLatencyPass(true, generation, cancellation);
            if (isCurrent(generation, cancellation)) {
                restoreSelection();
                logApp(QStringLiteral("regions_load_success count=%1").arg(m_cachedProfiles.size()));
            }
        } else {
            co_await loadFallback(generation, describeError(failure), cancellation);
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
    bool restoredFromCache = false;
    if (m_cachedProfiles.isEmpty()) {
        if (std::optional<QList<KelvraServerProfile>> cached = KelvraCatalogCache::load()) {
            m_cachedProfiles = *cached;
            restoredFromCache = true;
            logProfile(QStringLiteral("regions_restored source=catalog_cache count=%1").arg(m_cachedProfiles.size()));
        }
    }
    if (!restoredFromCache) {
        QList<KelvraServerProfile> servers;
        try {
            servers = co_await KelvraProfileService::fetchServers(m_environment.client, cancellation);
        } catch (...) {
            // Only the primary source's error is reported.
        }
        if (!isCurrent(generation, cancellation)) {
            co_return;
        }
        if (!servers.isEmpty()) {
            m_cachedProfiles = servers;
            setUsingCachedProfiles(true);
            rebuildRegions();
            logProfile(QStringLiteral("regions_loaded count=%1").arg(servers.size()));
            co_await runLatencyPass(false, generation, cancellation);
            if (!isCurrent(generation, cancellation)) {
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
    if (!m_cachedProfiles.isEmpty()) {
        setUsingCachedProfiles(true);
        rebuildRegions();
        logProfile(QStringLiteral("regions_loaded count=%1").arg(m_cachedProfiles.size()));
        const bool connectable = std::any_of(m_cachedProfiles.begin(), m_cachedProfiles.end(),
            [](const KelvraServerProfile& server) { return isConnectableVlessUri(server.vlessUri); });
        co_await runLatencyPass(connectable, generation, cancellation);
        if (!isCurrent(generation, cancellation)) {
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

QCoro::Task<QList<KelvraServerProfile>> KelvraRegionManager::fetchProfiles(CancellationToken cancellation)
{
    KelvraAccountStore& account = m_environment.account;
    if (!account.session() || account.session()->token.isEmpty()) {
        co_return co_await KelvraProfileService::fetchServers(m_environment.client, cancellation);
    }
    const QUuid accountGeneration = account.generation();
    QList<KelvraServerProfile> profiles
        = co_await KelvraProfileService::fetchVpnProfiles(m_environment.client, account.session()->token, cancellation);
    account.ensureCurrent(accountGeneration, cancellation);
    if (profiles.isEmpty()) {
        throw DomainError(QStringLiteral("KelvraProfiles"), 1, QStringLiteral("Subscription profiles are empty"));
    }
    KelvraCatalogCache::save(profiles);
    co_return profiles;
}

// ---- Region list and selection ----

void KelvraRegionManager::rebuildRegions()
{
    if (m_cachedProfiles.isEmpty()) {
        setRegions({});
        return;
    }
    // The measured values survive a rebuild, keyed by profile id (a later region wins).
    QHash<QString, KelvraRegionItem> measured;
    for (const KelvraRegionItem& region : m_regions) {
        measured.insert(region.profileId, region);
    }
    QList<KelvraRegionItem> rebuilt;
    rebuilt.reserve(m_cachedProfiles.size());
    for (const KelvraServerProfile& server : m_cachedProfiles) {
        KelvraRegionItem item = KelvraProfileService::regionItem(server, m_currentLanguage);
        if (const auto previous = measured.constFind(server.id); previous != measured.constEnd()) {
            item.quality = previous->quality;
            item.latencyMs = previous->latencyMs;
            item.latencyDiagnosticStatus = previous->latencyDiagnosticStatus;
        } else {
            item.quality = KelvraConnectionQuality::checking;
            item.latencyMs.reset();
            item.latencyDiagnosticStatus.reset();
        }
        rebuilt.append(KelvraRegionChoice::withAvailability(std::move(item)));
    }
    setRegions(KelvraProfileService::numberDuplicateCountries(rebuilt));
}

void KelvraRegionManager::restoreSelection()
{
    if (const std::optional<QString> savedID = KelvraRegionStorage::selectedRegionID()) {
        for (const KelvraRegionItem& region : m_regions) {
            if (region.id == *savedID) {
                setSelectedRegion(region);
                return;
            }
        }
    }
    const std::optional<KelvraRegionItem> choice = KelvraRegionChoice::automaticSelection(m_regions, m_latencyPassCompleted);
    if (!choice) {
        return;
    }
    setSelectedRegion(choice);
    KelvraRegionStorage::saveSelection(*choice);
    logRegion(QStringLiteral("region_auto_selected id=") + choice->id);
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
    if (m_isLoading || m_isMeasuring || m_isPreparingProfile) {
        co_return;
    }
    const qint64 generation = m_profileOperationGeneration;
    co_await m_visibleStatusRefreshTaskSlot.run(
        [this, generation](QUuid, CancellationToken cancellation) { return visibleStatusRefreshOperation(generation, cancellation); });
}

QCoro::Task<void> KelvraRegionManager::visibleStatusRefreshOperation(qint64 generation, CancellationToken cancellation)
{
    std::optional<QList<KelvraServerProfile>> fetched;
    QString failure;
    try {
        fetched = co_await fetchProfiles(cancellation);
        if (cancellation.isCancelled()) {
            throw CancelledError();
        }
    } catch (...) {
        failure = describeError(std::current_exception());
        fetched.reset();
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
        m_cachedProfiles = *fetched;
        setUsingCachedProfiles(false);
        rebuildRegions();
        restoreSelection();
        logApp(QStringLiteral("visible_server_status_refresh_success count=%1").arg(fetched->size()));
    }
    co_await runLatencyPass(false, generation, cancellation);
}

// ---- Reset ----

void KelvraRegionManager::reset()
{
    ++m_profileOperationGeneration;
    ++m_routingApplicationGeneration;
    m_refreshTaskSlot.invalidate();
    m_visibleStatusRefreshTaskSlot.invalidate();
    m_measurementOwnership.clear();
    m_measurementBatchID.clear();
    setIsLoading(false);
    setIsMeasuring(false);
    setLatencyRefreshState(QStringLiteral("idle:invalidated"));
    m_cachedProfiles.clear();
    setRegions({});
    m_latencyPassCompleted = false;
    setProfileReady(false);
    setPreparedProfileId(std::nullopt);
    setProfilePrepareError(std::nullopt);
}

// ---- Published values ----

namespace {

template <typename T, typename Signal>
void publish(KelvraRegionManager* manager, T& field, T value, Signal changed)
{
    if (field == value) {
        return;
    }
    field = std::move(value);
    Q_EMIT(manager->*changed)();
}

} // namespace

void KelvraRegionManager::setRegions(QList<KelvraRegionItem> value) { publish(this, m_regions, std::move(value), &KelvraRegionManager::regionsChanged); }
void KelvraRegionManager::setSelectedRegion(std::optional<KelvraRegionItem> value)
{
    publish(this, m_selectedRegion, std::move(value), &KelvraRegionManager::selectedRegionChanged);
}
void KelvraRegionManager::setIsLoading(bool value) { publish(this, m_isLoading, value, &KelvraRegionManager::isLoadingChanged); }
void KelvraRegionManager::setIsMeasuring(bool value) { publish(this, m_isMeasuring, value, &KelvraRegionManager::isMeasuringChanged); }
void KelvraRegionManager::setIsPreparingProfile(bool value)
{
    publish(this, m_isPreparingProfile, value, &KelvraRegionManager::isPreparingProfileChanged);
}
void KelvraRegionManager::setLatencyRefreshState(const QString& value)
{
    publish(this, m_latencyRefreshState, value, &KelvraRegionManager::latencyRefreshStateChanged);
}
void KelvraRegionManager::setProfileReady(bool value) { publish(this, m_profileReady, value, &KelvraRegionManager::profileReadyChanged); }
void KelvraRegionManager::setProfilePrepareError(std::optional<QString> value)
{
    publish(this, m_profilePrepareError, std::move(value), &KelvraRegionManager::profilePrepareErrorChanged);
}
void KelvraRegionManager::setPreparedProfileId(std::optional<QString> value)
{
    publish(this, m_preparedProfileId, std::move(value), &KelvraRegionManager::preparedProfileIdChanged);
}
void KelvraRegionManager::setLoadError(std::optional<QString> value)
{
    publish(this, m_loadError, std::move(value), &KelvraRegionManager::loadErrorChanged);
}
void KelvraRegionManager::setUsingCachedProfiles(bool value)
{
    publish(this, m_usingCachedProfiles, value, &KelvraRegionManager::usingCachedProfilesChanged);
}
void KelvraRegionManager::setSubscriptionProfileRevision(qint64 value)
{
    publish(this, m_subscriptionProfileRevision, value, &KelvraRegionManager::subscriptionProfileRevisionChanged);
}

} // namespace kelvra

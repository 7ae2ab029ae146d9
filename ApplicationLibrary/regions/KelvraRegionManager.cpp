// The manager's construction, its reset and its published values.

#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/SharedInstance.h"

#include <QTimer>

namespace kelvra {

using namespace KelvraRegionJournal;

KelvraRegionManager& KelvraRegionManager::shared() { return SharedInstance<KelvraRegionManager>::get("KelvraRegionManager"); }

KelvraRegionManager::KelvraRegionManager(KelvraRegionEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(environment.filled())
    , m_list(m_environment.account, m_environment.client)
    , m_latency(m_environment)
    , m_preparation(m_environment)
    , m_preparedProfileId(KelvraRegionStorage::preparedProfileID())
    , m_currentLanguage(KelvraLanguage::current())
{
    m_selectedRegion = KelvraRegionStorage::loadSelection();
    logApp(QStringLiteral("app_start"));
    QObject::connect(&m_latency, &KelvraLatencyPasses::isMeasuringChanged, this, &KelvraRegionManager::isMeasuringChanged);
    QObject::connect(&m_latency, &KelvraLatencyPasses::refreshStateChanged, this, &KelvraRegionManager::latencyRefreshStateChanged);
    QObject::connect(&m_preparation, &KelvraProfilePreparation::importFailed, this, [this] {
        setProfileReady(false);
        setPreparedProfileId(std::nullopt);
    });
    QObject::connect(&m_preparation, &KelvraProfilePreparation::prepared, this, &KelvraRegionManager::publishPrepared);
    KelvraAccountStore& account = m_environment.account;
    QObject::connect(&account, &KelvraAccountStore::accountChanged, this, &KelvraRegionManager::reset);
    QObject::connect(&account, &KelvraAccountStore::signedIn, this, [this] { refresh(); });
    // Signed out, the public catalog serves as at a fresh start; only after the sign-out has
    // removed the account's profile, so the new one is not removed with it.
    QObject::connect(&account, &KelvraAccountStore::signedOut, this, [this] { refresh(); });
    // The routing store proves new rule sets with the link of the region the user will use.
    const auto updateProbeLink = [this] {
        m_environment.routing.setProbeLink(m_selectedRegion ? std::optional(m_selectedRegion->server.vlessUri) : std::nullopt);
    };
    QObject::connect(this, &KelvraRegionManager::selectedRegionChanged, this, updateProbeLink);
    updateProbeLink();
    // From the event loop, once whoever made the manager has connected to it.
    QTimer::singleShot(0, this, [this] { startUp(); });
}

void KelvraRegionManager::reset()
{
    ++m_profileOperationGeneration;
    m_preparation.supersedeRoutingApplications();
    m_refreshTaskSlot.invalidate();
    m_visibleStatusRefreshTaskSlot.invalidate();
    setIsLoading(false);
    m_latency.invalidate();
    m_list.clear();
    setRegions({});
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
void KelvraRegionManager::setIsPreparingProfile(bool value)
{
    publish(this, m_isPreparingProfile, value, &KelvraRegionManager::isPreparingProfileChanged);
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

// The manager's construction, which makes the parts' values its own, and its reset.

#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "Library/core/SharedInstance.h"

#include <QTimer>

namespace kelvra {

using namespace KelvraRegionJournal;

KelvraRegionManager& KelvraRegionManager::shared() { return SharedInstance<KelvraRegionManager>::get("KelvraRegionManager"); }

KelvraRegionManager::KelvraRegionManager(KelvraRegionEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(environment.filled())
    , m_list(m_environment.account, m_environment.client)
    , m_selection(m_list)
    , m_latency(m_environment)
    , m_preparation(m_environment)
{
    logApp(QStringLiteral("app_start"));
    using M = KelvraRegionManager;
    QObject::connect(&m_selection, &KelvraRegionSelection::regionsChanged, this, &M::regionsChanged);
    QObject::connect(&m_selection, &KelvraRegionSelection::regionChanged, this, &M::regionChanged);
    QObject::connect(&m_selection, &KelvraRegionSelection::selectedRegionChanged, this, &M::selectedRegionChanged);
    QObject::connect(&m_list, &KelvraRegionList::isLoadingChanged, this, &M::isLoadingChanged);
    QObject::connect(&m_list, &KelvraRegionList::loadErrorChanged, this, &M::loadErrorChanged);
    QObject::connect(&m_list, &KelvraRegionList::usingCachedProfilesChanged, this, &M::usingCachedProfilesChanged);
    QObject::connect(&m_latency, &KelvraLatencyPasses::isMeasuringChanged, this, &M::isMeasuringChanged);
    QObject::connect(&m_latency, &KelvraLatencyPasses::refreshStateChanged, this, &M::latencyRefreshStateChanged);
    QObject::connect(&m_preparation, &KelvraProfilePreparation::isPreparingProfileChanged, this, &M::isPreparingProfileChanged);
    QObject::connect(&m_preparation, &KelvraProfilePreparation::profileReadyChanged, this, &M::profileReadyChanged);
    QObject::connect(&m_preparation, &KelvraProfilePreparation::profilePrepareErrorChanged, this, &M::profilePrepareErrorChanged);
    QObject::connect(&m_preparation, &KelvraProfilePreparation::preparedProfileIdChanged, this, &M::preparedProfileIdChanged);
    QObject::connect(&m_preparation, &KelvraProfilePreparation::subscriptionProfileRevisionChanged, this,
        &M::subscriptionProfileRevisionChanged);
    // The region whose profile is ready becomes the selection before the profile is published
    // as ready.
    QObject::connect(&m_preparation, &KelvraProfilePreparation::prepared, this, [this](const KelvraRegionItem& region) {
        m_selection.setSelectedRegion(region);
        Q_EMIT engineProfileStored();
    });

    KelvraAccountStore& account = m_environment.account;
    QObject::connect(&account, &KelvraAccountStore::accountChanged, this, &KelvraRegionManager::reset);
    QObject::connect(&account, &KelvraAccountStore::signedIn, this, [this] { refresh(); });
    // Signed out, the public catalog serves as at a fresh start; only after the sign-out has
    // removed the account's profile, so the new one is not removed with it.
    QObject::connect(&account, &KelvraAccountStore::signedOut, this, [this] { refresh(); });
    // The routing store proves new rule sets with the link of the region the user will use.
    const auto updateProbeLink = [this] {
        const std::optional<KelvraRegionItem>& selected = selectedRegion();
        m_environment.routing.setProbeLink(selected ? std::optional(selected->server.vlessUri) : std::nullopt);
    };
    QObject::connect(this, &KelvraRegionManager::selectedRegionChanged, this, updateProbeLink);
    updateProbeLink();
    // From the event loop, once whoever made the manager has connected to it.
    QTimer::singleShot(0, this, [this] { startUp(); });
}

void KelvraRegionManager::reset()
{
    m_operations.invalidate();
    m_preparation.supersedeRoutingApplications();
    m_list.setIsLoading(false);
    m_latency.invalidate();
    m_list.clear();
    m_selection.setRegions({});
    m_preparation.forgetProfile();
    m_preparation.setProfilePrepareError(std::nullopt);
}

} // namespace kelvra

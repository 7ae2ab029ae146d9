// The user's pick and the start-up preparation, which turn a region into the product's
// engine profile through KelvraProfilePreparation and publish the outcome, and the routing
// policy's re-application.

#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include "ApplicationLibrary/regions/KelvraRegionError.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/CancelledError.h"

#include <QPointer>

namespace kelvra {

using namespace KelvraRegionJournal;
using Source = KelvraProfilePreparation::Source;
using SelectionKind = KelvraProfilePreparation::SelectionKind;

QCoro::Task<void> KelvraRegionManager::selectRegion(KelvraRegionItem region, CancellationToken cancellation)
{
    ++m_manualSelectionRevision;
    const qint64 generation = ++m_profileOperationGeneration;
    const QString id = region.server.id;
    if (!KelvraRegionChoice::isConnectable(region)) {
        logRegion(QStringLiteral("Selected region unavailable id=") + id);
        throw KelvraRegionError::regionUnavailable();
    }
    logRegion(QStringLiteral("region_selected id=") + id);
    logRegion(QStringLiteral("Selected region id=") + id);
    logProfile(QStringLiteral("profile_prepare_start source=manual"));
    logProfile(QStringLiteral("profile_prepare_region_selected id=") + id);
    setProfileReady(false);
    co_await prepareProfile(std::move(region), Source::manual, SelectionKind::manual, generation, cancellation);
}

std::optional<KelvraRegionChoice::StartupChoice> KelvraRegionManager::chooseStartupRegion() const
{
    std::optional<KelvraRegionChoice::StartupChoice> choice
        = KelvraRegionChoice::chooseStartupRegion(m_regions, KelvraRegionStorage::selectedRegionID());
    if (choice) {
        logProfile(QStringLiteral("region_selected %1 id=%2").arg(KelvraRegionChoice::rawValue(choice->kind), choice->region.server.id));
    }
    return choice;
}

QCoro::Task<void> KelvraRegionManager::prepareAtStartup(qint64 generation, CancellationToken cancellation)
{
    if (m_isPreparingProfile) {
        co_return;
    }
    setIsPreparingProfile(true);
    setProfilePrepareError(std::nullopt);
    logProfile(QStringLiteral("profile_prepare_start source=startup"));
    const std::optional<KelvraRegionChoice::StartupChoice> choice = chooseStartupRegion();
    if (!choice) {
        setProfileReady(false);
        setPreparedProfileId(std::nullopt);
        setProfilePrepareError(QStringLiteral("no_connectable_region"));
        logProfile(QStringLiteral("profile_lifecycle_error reason=no_connectable_region"));
        logProfile(QStringLiteral("profile_ready_false reason=no_connectable_region"));
        setIsPreparingProfile(false);
        co_return;
    }
    logProfile(QStringLiteral("profile_prepare_region_selected id=") + choice->region.server.id);
    setProfileReady(false);
    const QPointer<KelvraRegionManager> self(this);
    try {
        co_await prepareProfile(choice->region, Source::startup, KelvraProfilePreparation::selectionKind(choice->kind), generation, cancellation);
    } catch (const CancelledError&) {
        // Superseded by a newer operation, which reports its own outcome.
    } catch (...) {
        if (self) {
            setProfilePrepareError(describeError(std::current_exception()));
        }
    }
    if (self) {
        setIsPreparingProfile(false);
    }
}

QCoro::Task<void> KelvraRegionManager::prepareProfile(KelvraRegionItem region, Source source, SelectionKind kind, qint64 generation,
    CancellationToken cancellation)
{
    co_await m_preparation.prepare(std::move(region), source, kind,
        [this, generation] { return generation == m_profileOperationGeneration; }, std::move(cancellation));
}

// The preparation stored the region's profile and published its record.
void KelvraRegionManager::publishPrepared(const KelvraRegionItem& region, Source source, bool changed)
{
    setSelectedRegion(region);
    setPreparedProfileId(region.server.id);
    setProfileReady(true);
    setProfilePrepareError(std::nullopt);
    if (source == Source::startup && changed) {
        setSubscriptionProfileRevision(m_subscriptionProfileRevision + 1);
        logProfile(QStringLiteral("subscription_profile_changed revision=%1").arg(m_subscriptionProfileRevision));
    }
}

QCoro::Task<void> KelvraRegionManager::applyRoutingPolicy(KelvraRoutingPolicy policy, CancellationToken cancellation)
{
    co_await m_preparation.applyRoutingPolicy(std::move(policy), std::move(cancellation));
}

} // namespace kelvra

// The user's pick and the start-up preparation, which turn a region into the product's
// engine profile through KelvraProfilePreparation, and the routing policy's re-application.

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

// Raising the generation comes first, so a running load or latency pass is superseded even when
// the region is then refused. A refusal throws to the caller before readiness is touched;
// otherwise the region goes to the preparation with a check that turns false once a newer
// operation begins.
QCoro::Task<void> KelvraRegionManager::selectRegion(KelvraRegionItem region, CancellationToken cancellation)
{
    // The start-up fallback is told that no manual selection was made only while this count is 0,
    // both when its pass began and when it is applied.
    m_operations.countManualSelection();
    const qint64 generation = m_operations.begin();
    const QString id = region.server.id;
    if (!KelvraRegionChoice::isConnectable(region)) {
        logRegion(QStringLiteral("Selected region unavailable id=") + id);
        throw KelvraRegionError::regionUnavailable();
    }
    logRegion(QStringLiteral("region_selected id=") + id);
    logRegion(QStringLiteral("Selected region id=") + id);
    logProfile(QStringLiteral("profile_prepare_start source=manual"));
    logProfile(QStringLiteral("profile_prepare_region_selected id=") + id);
    // Withdrawn before the preparation starts, so the former profile does not count as ready for
    // the newly picked region.
    m_preparation.setProfileReady(false);
    co_await m_preparation.prepare(std::move(region), Source::manual, SelectionKind::manual,
        [this, generation] { return generation == m_operations.generation(); }, std::move(cancellation));
}

// Works under the caller's generation and begins none of its own, so a pick made meanwhile
// overtakes it: with generation 3 here and 4 after the pick, the check handed to prepare() returns
// false. Failures end up in the preparation's error state and are not thrown to the latency pass.
QCoro::Task<void> KelvraRegionManager::prepareAtStartup(qint64 generation, CancellationToken cancellation)
{
    // No suspension lies between this test and setting the flag, so on the main thread two calls
    // cannot both get through.
    if (isPreparingProfile()) {
        co_return;
    }
    m_preparation.setIsPreparingProfile(true);
    m_preparation.setProfilePrepareError(std::nullopt);
    logProfile(QStringLiteral("profile_prepare_start source=startup"));
    const std::optional<KelvraRegionChoice::StartupChoice> choice
        = KelvraRegionChoice::chooseStartupRegion(regions(), KelvraRegionStorage::selectedRegionID());
    // Without a connectable region the profile is forgotten, not kept for later. This early return
    // has to lower the preparing flag itself, as it never reaches the end of the method.
    if (!choice) {
        m_preparation.forgetProfile();
        m_preparation.setProfilePrepareError(QStringLiteral("no_connectable_region"));
        logProfile(QStringLiteral("profile_lifecycle_error reason=no_connectable_region"));
        logProfile(QStringLiteral("profile_ready_false reason=no_connectable_region"));
        m_preparation.setIsPreparingProfile(false);
        co_return;
    }
    const QString id = choice->region.server.id;
    logProfile(QStringLiteral("region_selected %1 id=%2").arg(KelvraRegionChoice::rawValue(choice->kind), id));
    logProfile(QStringLiteral("profile_prepare_region_selected id=") + id);
    m_preparation.setProfileReady(false);
    const QPointer<KelvraRegionManager> self(this);
    try {
        co_await m_preparation.prepare(choice->region, Source::startup, KelvraProfilePreparation::selectionKind(choice->kind),
            [this, generation] { return generation == m_operations.generation(); }, std::move(cancellation));
    } catch (const CancelledError&) {
        // Superseded by a newer operation, which reports its own outcome.
    } catch (...) {
        if (self) {
            m_preparation.setProfilePrepareError(describeError(std::current_exception()));
        }
    }
    if (self) {
        m_preparation.setIsPreparingProfile(false);
    }
}

QCoro::Task<void> KelvraRegionManager::applyRoutingPolicy(KelvraRoutingPolicy policy, CancellationToken cancellation)
{
    co_await m_preparation.applyRoutingPolicy(std::move(policy), std::move(cancellation));
}

} // namespace kelvra

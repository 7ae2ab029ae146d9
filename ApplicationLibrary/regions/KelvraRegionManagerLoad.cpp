// The manager's start-up, the region load with its fallbacks, the change of language and the
// visible-status refresh.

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

// A profile installed for the current account owner is ready before the first load ends;
// then the regions load.
QCoro::Task<void> KelvraRegionManager::startUp()
{
    // Guards the resume after the file check, since the manager may be destroyed while that is
    // awaited.
    const QPointer<KelvraRegionManager> self(this);
    // Loading from the start: a home that sees the installed profile ready before the first
    // load has begun must not take the regions for settled.
    m_list.setIsLoading(true);
    KelvraAccountStore& account = m_environment.account;
    const std::optional<KelvraPreparedProfile> record
        = preparedProfileId() ? KelvraTunnelStateStore::shared().prepared() : std::optional<KelvraPreparedProfile>();
    // A record left by another account owner is passed over, and start-up goes straight to the
    // load.
    if (record && record->ownerID == account.accountOwnerID()) {
        // Both marks are taken before the suspension and compared after it. If a pick raises the
        // generation from 0 to 1 during the file check, the comparison fails and readiness is left
        // to that pick.
        const QUuid accountGeneration = account.generation();
        const qint64 generation = m_operations.generation();
        m_list.fetchAhead();
        const bool exists = co_await KelvraProfileImporter::profileFileExists(KelvraProfileImporter::productProfileName);
        if (!self) {
            co_return;
        }
        // A sign-in, sign-out or newer region operation meanwhile decides readiness itself.
        if (exists && account.generation() == accountGeneration && generation == m_operations.generation()) {
            m_preparation.setProfileReady(true);
            logProfile(QStringLiteral("profile_ready_true source=installed_profile"));
        }
    }
    // Runs whether or not a profile was found; the loading state raised at the top is lowered at
    // the end of loadRegions.
    co_await refresh();
}

// ---- Region load ----

QCoro::Task<void> KelvraRegionManager::refresh()
{
    // The generation is raised inside the job, so it goes up when the slot calls the job and not
    // when refresh() is called.
    co_await m_operations.loads().run(
        [this](QUuid runID, CancellationToken cancellation) { return loadRegions(m_operations.begin(), runID, cancellation); });
}

// Two marks guard a load: `generation` decides whether its results may still be applied, `runID`
// whether it may end the loading state. A pick during the fetch raises the generation from 4 to 5,
// so the fetched list is dropped, yet the run still lowers the loading flag if it owns the slot.
QCoro::Task<void> KelvraRegionManager::loadRegions(qint64 generation, QUuid runID, CancellationToken cancellation)
{
    logProfile(QStringLiteral("profile_lifecycle_start"));
    logApp(QStringLiteral("regions_load_start"));
    m_list.setIsLoading(true);
    m_list.setLoadError(std::nullopt);

    // The manager may be destroyed while a request is out (its client aborts the request
    // as it goes): nothing of it is touched after that.
    const QPointer<KelvraRegionManager> self(this);
    // Unset means the fetch failed, while a set but empty list is a successful answer without
    // servers; the two take different paths below.
    std::optional<QList<KelvraServerProfile>> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await m_list.fetch(cancellation);
    } catch (...) {
        // Kept for later because C++ allows no co_await inside a catch handler, and the fallback
        // has to be awaited.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (m_operations.isCurrent(generation, cancellation)) {
        if (fetched) {
            // An empty answer replaces nothing: the profiles in memory and their cached mark stay,
            // and the regions are rebuilt from them.
            if (!fetched->isEmpty()) {
                m_list.replace(*fetched);
                m_list.setUsingCachedProfiles(false);
            }
            const bool rebuilt = co_await m_selection.rebuildOffThread(isCurrent(generation, cancellation));
            if (!self) {
                co_return;
            }
            if (rebuilt) {
                logProfile(QStringLiteral("regions_loaded count=%1").arg(m_list.profiles().size()));
                co_await runLatencyPass(true, generation, cancellation);
                if (!self) {
                    co_return;
                }
                // The pass returns early without restoring when the list is empty, so the
                // selection is settled here as well. After a completed pass this repeats the same
                // step, which emits nothing if the region is unchanged.
                if (m_operations.isCurrent(generation, cancellation)) {
                    m_selection.restore(m_latency.passCompleted());
                    logApp(QStringLiteral("regions_load_success count=%1").arg(m_list.profiles().size()));
                }
            }
        } else {
            co_await loadFallback(generation, describeError(failure), cancellation);
            if (!self) {
                co_return;
            }
        }
    }
    // A load that a newer run replaced leaves the loading state to that run.
    if (m_operations.loads().owns(runID)) {
        m_list.setIsLoading(false);
    }
}

// The primary source failed with `reason`: the cache file (only while nothing is in
// memory), else the public catalog, else the profiles in memory.
QCoro::Task<void> KelvraRegionManager::loadFallback(qint64 generation, QString reason, CancellationToken cancellation)
{
    // When this returns true the public catalog is skipped and the list in memory is used further
    // down.
    if (!m_list.restoreFromCache()) {
        const QPointer<KelvraRegionManager> self(this);
        // Stays empty when the catalog fetch throws, which leads to the same branch as a catalog
        // without servers.
        QList<KelvraServerProfile> servers;
        try {
            servers = co_await m_list.fetchPublicCatalog(cancellation);
        } catch (...) {
            // Only the primary source's error is reported.
        }
        // The catch above also swallows a cancellation, so this check is what stops a cancelled or
        // overtaken load from going on to the fallbacks.
        if (!self || !m_operations.isCurrent(generation, cancellation)) {
            co_return;
        }
        if (!servers.isEmpty()) {
            m_list.replace(servers);
            // The catalog was fetched just now, but the flag marks a list that did not come from
            // the primary source.
            m_list.setUsingCachedProfiles(true);
            if (!co_await m_selection.rebuildOffThread(isCurrent(generation, cancellation)) || !self) {
                co_return;
            }
            logProfile(QStringLiteral("regions_loaded count=%1").arg(servers.size()));
            // Catalog regions are measured only; `false` keeps the pass from preparing a profile
            // from them.
            co_await runLatencyPass(false, generation, cancellation);
            if (!self || !m_operations.isCurrent(generation, cancellation)) {
                co_return;
            }
            m_selection.restore(m_latency.passCompleted());
            // A profile that is already ready stays usable, so the primary source's error is shown
            // only when there is none.
            if (profileReady()) {
                logProfile(QStringLiteral("profile_retained source=installed_profile reason=subscription_profiles_unavailable"));
            } else {
                m_preparation.setProfilePrepareError(reason);
            }
            logApp(QStringLiteral("regions_load_fallback source=public_catalog count=%1 reason=%2").arg(servers.size()).arg(reason));
            co_return;
        }
    }
    if (!m_list.isEmpty()) {
        m_list.setUsingCachedProfiles(true);
        const QPointer<KelvraRegionManager> self(this);
        if (!co_await m_selection.rebuildOffThread(isCurrent(generation, cancellation)) || !self) {
            co_return;
        }
        logProfile(QStringLiteral("regions_loaded count=%1").arg(m_list.profiles().size()));
        // Read once before the pass, because it decides both whether the pass prepares a profile
        // and whether the load error is shown. With a connectable region the preparation reports
        // its own outcome; with none, and no ready profile, `reason` becomes the load error.
        const bool connectable = m_list.hasConnectableProfile();
        co_await runLatencyPass(connectable, generation, cancellation);
        if (!self || !m_operations.isCurrent(generation, cancellation)) {
            co_return;
        }
        m_selection.restore(m_latency.passCompleted());
        if (!connectable && !profileReady()) {
            m_list.setLoadError(reason);
        }
        logApp(QStringLiteral("regions_load_fail using_cache reason=") + reason);
        co_return;
    }
    // No source gave a server, so the region list is emptied. A ready profile keeps its state, and
    // only the log tells that none is ready.
    m_list.setLoadError(reason);
    m_selection.setRegions({});
    logApp(QStringLiteral("regions_load_fail reason=") + reason);
    logProfile(QStringLiteral("profile_lifecycle_error reason=regions_load_fail"));
    if (!profileReady()) {
        logProfile(QStringLiteral("profile_ready_false reason=regions_load_fail"));
    }
}

// The returned check reads the manager through a plain `this`, so whoever holds it must know the
// manager is alive before calling it. rebuildOffThread tests its own pointer first for that
// reason.
std::function<bool()> KelvraRegionManager::isCurrent(qint64 generation, CancellationToken cancellation) const
{
    return [this, generation, cancellation] { return m_operations.isCurrent(generation, cancellation); };
}

// ---- Language ----

void KelvraRegionManager::setLanguage(KelvraLanguage language)
{
    // False means the language was already set and nothing was rebuilt. After a rebuild the
    // selected region is still a copy of the old item, and restore() replaces it with the new one.
    if (m_selection.setLanguage(language)) {
        m_selection.restore(m_latency.passCompleted());
    }
}

// ---- Visible-status refresh ----

QCoro::Task<void> KelvraRegionManager::refreshVisibleStatus()
{
    // A refresh asked for during other work is dropped, not queued.
    if (isLoading() || isMeasuring() || isPreparingProfile()) {
        co_return;
    }
    // Read, not raised: a refresh supersedes no other operation, while a newer load, pick or reset
    // makes its result stale.
    const qint64 generation = m_operations.generation();
    co_await m_operations.visibleStatusRefreshes().run(
        [this, generation](QUuid, CancellationToken cancellation) { return visibleStatusRefreshOperation(generation, cancellation); });
}

QCoro::Task<void> KelvraRegionManager::visibleStatusRefreshOperation(qint64 generation, CancellationToken cancellation)
{
    const QPointer<KelvraRegionManager> self(this);
    std::optional<QList<KelvraServerProfile>> fetched;
    QString failure;
    try {
        fetched = co_await m_list.fetch(cancellation);
        // A list that arrived after cancellation is treated as a failed fetch. The latency pass
        // started on that path then returns at once, since its token is cancelled.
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
    // On failure the regions shown stay as they are and are still measured again.
    if (!fetched) {
        logApp(QStringLiteral("visible_server_status_refresh_fail using_cache reason=") + failure);
        co_await runLatencyPass(false, generation, cancellation);
        co_return;
    }
    if (generation != m_operations.generation()) {
        co_return;
    }
    // An empty answer leaves the list alone and goes on to the measurement.
    if (!fetched->isEmpty()) {
        m_list.replace(*fetched);
        m_list.setUsingCachedProfiles(false);
        const bool rebuilt = co_await m_selection.rebuildOffThread(isCurrent(generation, cancellation));
        if (!self || !rebuilt) {
            co_return;
        }
        m_selection.restore(m_latency.passCompleted());
        logApp(QStringLiteral("visible_server_status_refresh_success count=%1").arg(fetched->size()));
    }
    // `false`, because a refresh of the visible status must not replace the engine profile.
    co_await runLatencyPass(false, generation, cancellation);
}

} // namespace kelvra

// Routing re-application: stores a routing policy and, when an engine profile was
// prepared for the current account owner, rewrites that profile with it under the import
// lock and republishes the prepared-profile record.

#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include "ApplicationLibrary/account/KelvraAccountStore.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraProfileImporter.h"
#include "ApplicationLibrary/catalog/KelvraRoutingError.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/catalog/KelvraUuidText.h"
#include "Library/core/CancelledError.h"
#include "Library/storage/KelvraTunnelStateStore.h"

namespace kelvra {

QCoro::Task<void> KelvraRegionManager::applyRoutingPolicy(KelvraRoutingPolicy policy, CancellationToken cancellation)
{
    KelvraAccountStore& account = m_environment.account;
    const QUuid accountGeneration = account.generation();
    // A newer application (or a reset) supersedes this one; region loads, picks and
    // latency passes neither supersede it nor are superseded by it.
    const qint64 routingGeneration = ++m_routingApplicationGeneration;

    AsyncMutex::Guard importLock = co_await m_profileImportMutex.lock();
    checkRoutingApplication(accountGeneration, routingGeneration, cancellation);
    const std::optional<KelvraPreparedProfile> record = KelvraTunnelStateStore::shared().prepared();
    if (record && record->ownerID == account.accountOwnerID()) {
        co_await reapplyToPreparedProfile(*record, std::move(policy), accountGeneration, routingGeneration, cancellation);
        co_return;
    }
    if (policy.mode == KelvraRoutingMode::chinaDirect && !policy.ruleSets()) {
        throw KelvraRoutingError(KelvraRoutingError::Case::missingChinaRules);
    }
    m_environment.routing.save(std::move(policy));
}

void KelvraRegionManager::checkRoutingApplication(const QUuid& accountGeneration, qint64 routingGeneration,
    const CancellationToken& cancellation)
{
    m_environment.account.ensureCurrent(accountGeneration, cancellation);
    if (routingGeneration != m_routingApplicationGeneration) {
        throw CancelledError();
    }
}

// Holds the import lock (the caller's). Once the configuration file has been rewritten,
// the record is republished with the file's digest whatever happens next, so it never
// describes a file that is not on disk.
QCoro::Task<void> KelvraRegionManager::reapplyToPreparedProfile(KelvraPreparedProfile record, KelvraRoutingPolicy policy,
    QUuid accountGeneration, qint64 routingGeneration, CancellationToken cancellation)
{
    const KelvraAppFilterStore& appFilter = m_environment.appFilter;
    const QString digest = co_await KelvraProfileImporter::reapplyPolicies(
        policy, appFilter.policy(), !appFilter.loadError().has_value(), cancellation);

    std::optional<QString> revision;
    std::exception_ptr failure;
    try {
        checkRoutingApplication(accountGeneration, routingGeneration, cancellation);
        revision = m_environment.routing.save(policy);
    } catch (...) {
        failure = std::current_exception();
    }
    KelvraTunnelStateStore& tunnelState = KelvraTunnelStateStore::shared();
    if (failure && (digest == record.configurationSHA256 || tunnelState.prepared() != record)) {
        // The file is unchanged, or the record is no longer ours to rewrite (a sign-out
        // cleared it meanwhile).
        std::rethrow_exception(failure);
    }
    KelvraPreparedProfile republished = record;
    republished.preparationID = UuidText::random();
    republished.configurationSHA256 = digest;
    republished.routingRevision = revision.value_or(policy.revision);
    republished.formatVersion = 1;
    republished.reservedFlag = false;
    try {
        tunnelState.setPrepared(republished);
    } catch (...) {
        if (!failure) {
            throw;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace kelvra

// The status of the saved rules: the tunnel service's filter report, asked when the editor
// is shown, every poll interval while it is shown and after each operation; the digest the
// report should name; and "Apply now".

#include "ApplicationLibrary/routing/KelvraMacAppFilterViewModel.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterPreparation.h"
#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterWords.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Variant.h"
#include "Library/storage/KelvraAppFilterSnapshot.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

using Words = KelvraMacAppFilterWords;

namespace {

// Asks the running tunnel for its filter report, works out the digest that the saved rules should
// give, and derives from both the state and the lines shown to the user. refreshStatus, the poll
// and finish all go through runRefresh, which drops answers that no longer fit the tunnel.
// runApply renews m_statusGeneration before it hands its step to the coordinator, so a report
// requested earlier cannot pass for the new state. An operation holds the working flag until
// finish has refreshed the status, or clears it itself when cancelled.
bool running(const QPointer<TunnelControl>& tunnel)
{
    return tunnel && tunnel->hasProfile()
        && (tunnel->status() == TunnelStatus::connected || tunnel->status() == TunnelStatus::reasserting);
}

// The coordinator's operation: the prepared profile is rewritten with the routing policy in
// force and the saved rules, and the running service takes it. A tunnel that stopped
// meanwhile keeps what it runs.
QCoro::Task<void> applyStep(QPointer<TunnelControl> tunnel, std::function<QCoro::Task<void>(KelvraRoutingPolicy)> apply,
    KelvraRoutingPolicy policy)
{
    // Cancellation, not an error, tells the callers that nothing was reloaded: runApplyNow then
    // ends without a message, and saveWhileRunning says that the previous rules stay in use.
    if (!running(tunnel)) {
        throw CancelledError();
    }
    co_await apply(std::move(policy));
    // The tunnel can stop while apply is suspended. By then apply has finished, and just the
    // reload is skipped.
    if (!running(tunnel)) {
        throw CancelledError();
    }
    co_await tunnel->reloadService();
}

} // namespace

QCoro::Task<void> KelvraMacAppFilterViewModel::refreshStatus() { return runRefresh(QPointer(this)); }

QCoro::Task<void> KelvraMacAppFilterViewModel::runRefresh(Self self)
{
    if (!self) {
        co_return;
    }
    // Tested before m_refreshingStatus, so a disconnection clears the status even while a request
    // is still under way.
    if (!self->isConnected()) {
        // The new epoch makes an answer still on its way stale.
        self->renewStatusGeneration();
        self->setStatus(std::nullopt, false);
        co_return;
    }
    // One request at a time: a second caller returns at once and does not wait for the first one's
    // answer.
    if (self->m_refreshingStatus) {
        co_return;
    }
    self->setRefreshingStatus(true);
    // The generation and the connection date are noted before the await and compared after it. If
    // runApply renews the generation meanwhile, the two ids differ and the answer is dropped.
    const QUuid generation = self->m_statusGeneration;
    const std::optional<QDateTime> connectedDate = self->m_environment.tunnel.connectedDate();
    QPointer<TunnelControl> tunnel(&self->m_environment.tunnel);
    const std::optional<KelvraAppFilterStatus> answer = co_await tunnel->requestAppFilterStatus();
    if (!self) {
        co_return;
    }
    // Cleared before the staleness test, since a dropped answer must not block the next refresh.
    self->setRefreshingStatus(false);
    const TunnelStatus status = tunnel ? tunnel->status() : TunnelStatus::invalid;
    // An answer from another epoch, or one that crossed a disconnection or a reconnection,
    // describes a tunnel that is gone. An absent answer while reasserting says nothing.
    const bool stale = !tunnel || self->m_statusGeneration != generation || !self->isConnected()
        || tunnel->connectedDate() != connectedDate || (!answer && status != TunnelStatus::connected);
    // With no answer while connected, stale is false and the status becomes empty but checked.
    // With no answer while reasserting, stale is true and the previous status stays.
    if (!stale) {
        self->setStatus(answer, true);
    }
}

// Sleeps first, so the first refresh comes one interval after the start. The loop ends when the
// token is cancelled or the view model is gone.
QCoro::Task<void> KelvraMacAppFilterViewModel::runPoll(Self self, CancellationToken token)
{
    if (!self) {
        co_return;
    }
    const std::chrono::milliseconds interval = self->m_environment.pollInterval;
    try {
        for (;;) {
            co_await sleepFor(interval, token);
            if (!self || token.isCancelled()) {
                co_return;
            }
            // A program of a saved rule may have been moved or replaced meanwhile.
            self->invalidateDigest();
            // Awaited, so the next interval starts after the answer and rounds do not overlap.
            co_await runRefresh(self);
            if (!self) {
                co_return;
            }
            // Emitted whatever the refresh brought: helperLine and applyState read the helper's
            // status and the digest when called, so listeners have to ask again.
            Q_EMIT self->environmentChanged();
        }
    } catch (const CancelledError&) {
    }
}

// Returns the cached digest while both revisions and the readable state are unchanged. With saved
// revision 4 and routing revision 7 the second call hits the cache; once the saved revision is 5,
// the digest is computed again. A program changed on disk alters none of these keys, which is why
// the poll drops the cache.
KelvraMacAppFilterApplyState::ExpectedDigest KelvraMacAppFilterViewModel::expectedSnapshotSHA256() const
{
    const KelvraAppFilterPolicy& saved = savedPolicy();
    const KelvraRoutingPolicy& routing = m_environment.routing.policy();
    const bool unreadable = loadError().has_value();
    if (m_digest && m_digest->savedRevision == saved.revision && m_digest->routingRevision == routing.revision
        && m_digest->unreadable == unreadable) {
        return m_digest->value;
    }
    // Stays empty, without the failed mark, when the rules are unreadable or when there is no
    // snapshot to hash.
    ApplyState::ExpectedDigest digest;
    if (!unreadable) {
        ++m_digestComputations;
        try {
            if (const std::optional<QString> snapshot = KelvraAppFilterPreparation::snapshotJSON(saved, routing)) {
                digest.sha256 = KelvraAppFilterSnapshot::sha256(*snapshot);
            }
        } catch (const std::exception&) {
            digest.failed = true;
        }
    }
    // A failure is cached too, so it is not retried until a key changes or the cache is dropped.
    m_digest = DigestCache { saved.revision, routing.revision, unreadable, digest };
    return digest;
}

KelvraMacAppFilterApplyState KelvraMacAppFilterViewModel::applyState() const
{
    const bool unsaved = hasUnsavedChanges();
    ApplyState::Inputs inputs {
        .unsavedChanges = unsaved,
        .systemExtension = Variant::useSystemExtension,
        .unreadable = loadError().has_value(),
        .expected = {},
        .connected = isConnected(),
        .report = m_extensionStatus,
        .statusChecked = m_statusChecked,
    };
    // The digest is of no use while an earlier case decides.
    if (!unsaved && inputs.systemExtension && !inputs.unreadable) {
        inputs.expected = expectedSnapshotSHA256();
    }
    return ApplyState::evaluate(inputs);
}

std::optional<QString> KelvraMacAppFilterViewModel::countsLine() const
{
    // A stored report can outlast the connection until the next refresh clears it, so the
    // connection is tested as well.
    if (!m_extensionStatus || !isConnected() || !m_extensionStatus->loadedRulesMarker) {
        return std::nullopt;
    }
    return Words::format(Words::counts,
        { QString::number(m_extensionStatus->connectionsChecked), QString::number(m_extensionStatus->matchedRule),
            QString::number(m_extensionStatus->notAttributed) });
}

std::optional<QString> KelvraMacAppFilterViewModel::helperLine() const
{
    if (!Variant::useSystemExtension) {
        return std::nullopt;
    }
    switch (m_environment.rootHelperStatus()) {
    case HelperServiceManager::Status::enabled:
        return std::nullopt;
    case HelperServiceManager::Status::requiresApproval:
        return Words::localized(Words::helperApproval);
    case HelperServiceManager::Status::notRegistered:
    case HelperServiceManager::Status::notFound:
        break;
    }
    return Words::localized(Words::helperMissing);
}

// Wider than canSetUp: setup stays on offer while an operation runs or the tunnel is changing
// state, and runSetUp then returns without acting.
bool KelvraMacAppFilterViewModel::offersSetUp() const { return Variant::useSystemExtension && !isConnected(); }

bool KelvraMacAppFilterViewModel::offersApplyNow() const
{
    // Unsaved changes are tested first, which spares the evaluation of the whole state.
    return !hasUnsavedChanges() && applyState().kind == ApplyState::Kind::previousRulesActive;
}

QCoro::Task<void> KelvraMacAppFilterViewModel::applyNow() { return runApplyNow(QPointer(this)); }

QCoro::Task<void> KelvraMacAppFilterViewModel::runApplyNow(Self self)
{
    if (!self || self->m_working) {
        co_return;
    }
    self->setWorking(true);
    self->setError(std::nullopt);
    self->setNotice(std::nullopt);
    try {
        co_await runApply(self);
    } catch (const CancelledError&) {
        if (self) {
            self->setWorking(false);
        }
        co_return;
    } catch (...) {
        if (self) {
            self->setError(Words::describe(std::current_exception()));
        }
    }
    co_await finish(self, true);
}

QCoro::Task<void> KelvraMacAppFilterViewModel::applyToRunningTunnel() { return runApply(QPointer(this)); }

// Throws CancelledError instead of returning when it cannot start, so that callers can tell this
// from a finished application.
QCoro::Task<void> KelvraMacAppFilterViewModel::runApply(Self self)
{
    if (!self || !self->isConnected() || self->m_environment.tunnel.isBusy()) {
        throw CancelledError();
    }
    // Answers still under way describe the rules before this application.
    self->renewStatusGeneration();
    self->setStatus(std::nullopt, false);
    QPointer<TunnelControl> tunnel(&self->m_environment.tunnel);
    // The step holds copies of the function and the policy, so it does not depend on the view
    // model while the coordinator runs it.
    const TunnelControl::Step step = [tunnel, apply = self->m_environment.applyRoutingPolicy,
                                         policy = self->m_environment.routing.policy()] {
        return applyStep(tunnel, apply, policy);
    };
    co_await tunnel->runOperation(true, applyOperation, step);
}

// Refreshes before clearing the working flag, so no other operation guarded by it starts until the
// refresh has ended. The view model may vanish during the refresh, hence the second test.
QCoro::Task<void> KelvraMacAppFilterViewModel::finish(Self self, bool refresh)
{
    if (refresh && self) {
        co_await runRefresh(self);
    }
    if (self) {
        self->setWorking(false);
    }
}

} // namespace kelvra

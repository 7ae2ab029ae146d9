/*
 * Writes the draft to the store and then chooses, by service mode and tunnel state, whether the
 * saved rules are applied at once, prepared for the next connection or only announced. Every entry
 * from the editor first takes the busy flag with begin(), and each path gives it back, directly
 * with end() or through finish(), which also asks the status again. Tunnel work passes through
 * runAndFinish(), which turns success, cancellation and failure into a notice, silence or an
 * error. The coroutines are static and carry a QPointer, so they can notice after a suspension
 * that the object is gone.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterSaving.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/routing/KelvraAppFilterDraft.h"
#include "ApplicationLibrary/routing/KelvraAppFilterStatusMonitor.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWork.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

using Words = KelvraAppFilterWords;

namespace {

// Reasserting counts as running, as it does in the status monitor's isConnected(). A destroyed
// tunnel object gives false, so callers need no null check of their own.
bool running(const QPointer<TunnelControl>& tunnel)
{
    return tunnel && tunnel->hasProfile()
        && (tunnel->status() == TunnelStatus::connected || tunnel->status() == TunnelStatus::reasserting);
}

// Both arguments are taken by value, so they live in the coroutine's frame until the awaited call
// ends, whatever happens to the closure that started it.
QCoro::Task<void> prepareStep(std::function<QCoro::Task<void>(KelvraRoutingPolicy)> apply, KelvraRoutingPolicy policy)
{
    co_await apply(std::move(policy));
}

// The coordinator's operation: the prepared profile is rewritten with the routing policy in
// force and the saved rules, and the running service takes it. A tunnel that stopped
// meanwhile keeps what it runs.
QCoro::Task<void> applyStep(QPointer<TunnelControl> tunnel, std::function<QCoro::Task<void>(KelvraRoutingPolicy)> apply,
    KelvraRoutingPolicy policy)
{
    if (!running(tunnel)) {
        throw CancelledError();
    }
    co_await apply(std::move(policy));
    // The tunnel may have stopped or been destroyed during the await above, so the earlier check
    // no longer holds. Without this one the reload could go through a null pointer.
    if (!running(tunnel)) {
        throw CancelledError();
    }
    co_await tunnel->reloadService();
}

} // namespace

KelvraAppFilterSaving::KelvraAppFilterSaving(const KelvraAppFilterEditorEnvironment& environment, KelvraAppFilterDraft& draft,
    KelvraAppFilterStatusMonitor& status, KelvraAppFilterWork& work, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_draft(draft)
    , m_status(status)
    , m_work(work)
{
}

bool KelvraAppFilterSaving::canSave() const
{
    return !m_work.working() && m_draft.hasUnsavedChanges() && !m_environment.store.loadError();
}

bool KelvraAppFilterSaving::offersSaveAndApply() const { return Variant::useSystemExtension && m_status.isConnected(); }

// Does nothing once the object is gone: there is then no flag holder or status to reach through
// it.
QCoro::Task<void> KelvraAppFilterSaving::finish(Self self)
{
    if (self) {
        co_await KelvraAppFilterWork::endAfter(&self->m_work, self->m_status.refresh());
    }
}

// ---- Save ----

QCoro::Task<void> KelvraAppFilterSaving::save(bool apply) { return runSave(QPointer(this), apply); }

QCoro::Task<void> KelvraAppFilterSaving::runSave(Self self, bool apply)
{
    // begin() is the gate against overlapping operations. On refusal the running operation's flag
    // and messages must stay untouched, hence the return before anything is cleared.
    if (!self || !self->m_work.begin()) {
        co_return;
    }
    KelvraAppFilterWork& work = self->m_work;
    work.setError(std::nullopt);
    work.setNotice(std::nullopt);
    // Carries the outcome out of the try block, because co_await is not allowed inside a catch
    // handler and finish() has to be awaited after a failure.
    bool saved = false;
    try {
        self->m_environment.store.save(self->m_draft.policy());
        saved = true;
    } catch (const CancelledError&) {
        work.end();
        co_return;
    } catch (...) {
        // The draft stays as it is, with its unsaved changes.
        work.fail(std::current_exception());
    }
    if (!saved) {
        co_await finish(self);
        co_return;
    }
    // Reached only after the store has accepted the draft; after a failed write the edits must not
    // be reloaded away.
    self->m_draft.reload();

    // Without the system extension there is no filter status to ask for, so the flag is given back
    // directly.
    if (!Variant::useSystemExtension) {
        work.setNotice(Words::localized(Words::savedNotApplied));
        work.end();
        co_return;
    }
    const TunnelControl& tunnel = self->m_environment.tunnel;
    if (self->m_status.isConnected()) {
        co_await saveWhileRunning(self, apply);
        co_return;
    }
    // Between states the profile is left alone: the user is only told that the rules count from
    // the next connection.
    if (tunnel.hasProfile() && (tunnel.status() == TunnelStatus::connecting || tunnel.status() == TunnelStatus::disconnecting)) {
        work.setNotice(Words::localized(Words::savedNextConnection));
        co_await finish(self);
        co_return;
    }
    co_await prepareForNextConnection(self);
}

QCoro::Task<void> KelvraAppFilterSaving::saveWhileRunning(Self self, bool apply)
{
    if (!apply) {
        self->m_work.setNotice(Words::localized(Words::savedKeepsPrevious));
        co_await finish(self);
        co_return;
    }
    // Applied: the status panel tells which rules the VPN now uses, so no notice.
    co_await runAndFinish(self, [self] { return runApply(self); }, std::nullopt);
}

QCoro::Task<void> KelvraAppFilterSaving::prepareForNextConnection(Self self)
{
    TunnelControl& tunnel = self->m_environment.tunnel;
    // Checked here so that a busy coordinator leads to a notice; the rules are already saved at
    // this point.
    if (tunnel.isBusy()) {
        // Whatever runs now prepares the profile from the saved rules when it starts.
        self->m_work.setNotice(Words::localized(Words::savedNextConnection));
        self->m_work.end();
        co_return;
    }
    // The init-captures copy the function and the routing policy now, so the step does not depend
    // on this object when the coordinator runs it.
    const TunnelControl::Step step = [apply = self->m_environment.applyRoutingPolicy,
                                         policy = self->m_environment.routing.policy()] { return prepareStep(apply, policy); };
    QPointer<TunnelControl> door(&tunnel);
    co_await runAndFinish(self, [door, step]() { return door->runOperation(false, prepareOperation, step); },
        Words::localized(Words::savedForNextConnection));
}

// The operation is held by value in this frame, so its captures survive the await. A cancellation
// ends here without a status request; another failure records its error and still goes on to
// finish(), since the tunnel may have changed before it failed. Each use of self is checked again
// because the editor can close meanwhile.
QCoro::Task<void> KelvraAppFilterSaving::runAndFinish(Self self, std::function<QCoro::Task<void>()> operation,
    std::optional<QString> notice)
{
    try {
        co_await operation();
        if (self && notice) {
            self->m_work.setNotice(*notice);
        }
    } catch (const CancelledError&) {
        if (self) {
            self->m_work.end();
        }
        co_return;
    } catch (...) {
        if (self) {
            self->m_work.fail(std::current_exception());
        }
    }
    co_await finish(self);
}

// ---- Applying to the running tunnel ----

QCoro::Task<void> KelvraAppFilterSaving::applyNow() { return runApplyNow(QPointer(this)); }

QCoro::Task<void> KelvraAppFilterSaving::runApplyNow(Self self)
{
    if (!self || !self->m_work.begin()) {
        co_return;
    }
    self->m_work.setError(std::nullopt);
    self->m_work.setNotice(std::nullopt);
    co_await runAndFinish(self, [self] { return runApply(self); }, std::nullopt);
}

QCoro::Task<void> KelvraAppFilterSaving::applyToRunningTunnel() { return runApply(QPointer(this)); }

// Refusals are thrown as CancelledError rather than returned, so that runAndFinish() ends quietly
// instead of treating them as success. They come before renewEpoch(), so a refused attempt leaves
// the last report in place.
QCoro::Task<void> KelvraAppFilterSaving::runApply(Self self)
{
    if (!self || !self->m_status.isConnected() || self->m_environment.tunnel.isBusy()) {
        throw CancelledError();
    }
    // Answers still under way describe the rules before this application.
    self->m_status.renewEpoch();
    QPointer<TunnelControl> tunnel(&self->m_environment.tunnel);
    const TunnelControl::Step step = [tunnel, apply = self->m_environment.applyRoutingPolicy,
                                         policy = self->m_environment.routing.policy()] {
        return applyStep(tunnel, apply, policy);
    };
    co_await tunnel->runOperation(true, applyOperation, step);
}

} // namespace kelvra

// Saving the draft, and what happens to the saved rules by the tunnel's state: applied to
// the running tunnel, kept for the next connection, or written into the prepared engine
// profile through the coordinator while the tunnel is down.

#include "ApplicationLibrary/routing/KelvraMacAppFilterViewModel.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterWords.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

using Words = KelvraMacAppFilterWords;

namespace {

QCoro::Task<void> prepareStep(std::function<QCoro::Task<void>(KelvraRoutingPolicy)> apply, KelvraRoutingPolicy policy)
{
    co_await apply(std::move(policy));
}

} // namespace

QCoro::Task<void> KelvraMacAppFilterViewModel::save(bool apply) { return runSave(QPointer(this), apply); }

QCoro::Task<void> KelvraMacAppFilterViewModel::runSave(Self self, bool apply)
{
    if (!self || self->m_working) {
        co_return;
    }
    self->setWorking(true);
    self->setError(std::nullopt);
    self->setNotice(std::nullopt);
    bool saved = false;
    try {
        self->m_environment.store.save(self->m_draft);
        saved = true;
    } catch (const CancelledError&) {
        self->setWorking(false);
        co_return;
    } catch (...) {
        // The draft stays as it is, with its unsaved changes.
        self->setError(Words::describe(std::current_exception()));
    }
    if (!saved) {
        co_await finish(self, true);
        co_return;
    }
    self->setDraft(self->savedPolicy());

    if (!Variant::useSystemExtension) {
        self->setNotice(Words::localized(Words::savedNotApplied));
        self->setWorking(false);
        co_return;
    }
    const TunnelControl& tunnel = self->m_environment.tunnel;
    if (self->isConnected()) {
        co_await saveWhileRunning(self, apply);
        co_return;
    }
    if (tunnel.hasProfile() && (tunnel.status() == TunnelStatus::connecting || tunnel.status() == TunnelStatus::disconnecting)) {
        self->setNotice(Words::localized(Words::savedNextConnection));
        co_await finish(self, true);
        co_return;
    }
    co_await prepareForNextConnection(self);
}

QCoro::Task<void> KelvraMacAppFilterViewModel::saveWhileRunning(Self self, bool apply)
{
    if (!apply) {
        self->setNotice(Words::localized(Words::savedKeepsPrevious));
        co_await finish(self, true);
        co_return;
    }
    try {
        co_await runApply(self);
    } catch (const CancelledError&) {
        // Nothing could be applied (the coordinator is busy or the tunnel went away): the
        // rules are saved, and the user is told what the VPN uses meanwhile.
        if (self) {
            self->setNotice(Words::localized(Words::savedKeepsPrevious));
        }
    } catch (...) {
        if (self) {
            self->setError(Words::describe(std::current_exception()));
        }
    }
    co_await finish(self, true);
}

QCoro::Task<void> KelvraMacAppFilterViewModel::prepareForNextConnection(Self self)
{
    TunnelControl& tunnel = self->m_environment.tunnel;
    if (tunnel.isBusy()) {
        // Whatever runs now prepares the profile from the saved rules when it starts.
        self->setNotice(Words::localized(Words::savedNextConnection));
        self->setWorking(false);
        co_return;
    }
    const TunnelControl::Step step = [apply = self->m_environment.applyRoutingPolicy,
                                         policy = self->m_environment.routing.policy()] { return prepareStep(apply, policy); };
    QPointer<TunnelControl> door(&tunnel);
    try {
        co_await door->runOperation(false, prepareOperation, step);
        if (self) {
            self->setNotice(Words::localized(Words::savedForNextConnection));
        }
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

} // namespace kelvra

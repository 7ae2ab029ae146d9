/*
 * Runs set-up as one chain of awaited steps: check that it is allowed, take the busy flag, install
 * the tunnel service, register the root helper unless it already waits for approval, open the
 * approval settings if needed, and refresh the status. The flag belongs to the shared work object
 * and is held across the awaits; each early exit after it is taken gives it back while the object
 * lives. Starting over is a separate, synchronous path through the store, the draft and the
 * saving.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterSystemSetup.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/routing/KelvraAppFilterDraft.h"
#include "ApplicationLibrary/routing/KelvraAppFilterSaving.h"
#include "ApplicationLibrary/routing/KelvraAppFilterStatusMonitor.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWork.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/SystemExtension.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

using Words = KelvraAppFilterWords;

KelvraAppFilterSystemSetup::KelvraAppFilterSystemSetup(const KelvraAppFilterEditorEnvironment& environment,
    KelvraAppFilterDraft& draft, KelvraAppFilterStatusMonitor& status, KelvraAppFilterWork& work, KelvraAppFilterSaving& saving,
    QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_draft(draft)
    , m_status(status)
    , m_work(work)
    , m_saving(saving)
{
}

// Set-up needs a tunnel at rest. Without a profile the reported status does not matter; with one,
// only invalid or disconnected will do.
bool KelvraAppFilterSystemSetup::canSetUp() const
{
    const TunnelControl& tunnel = m_environment.tunnel;
    const bool settled = !tunnel.hasProfile() || tunnel.status() == TunnelStatus::invalid || tunnel.status() == TunnelStatus::disconnected;
    return Variant::useSystemExtension && !m_status.isConnected() && !m_work.working() && !tunnel.isBusy() && settled;
}

QCoro::Task<bool> KelvraAppFilterSystemSetup::setUpStep(Self self, std::function<QCoro::Task<void>()> step)
{
    bool failed = false;
    try {
        co_await step();
    } catch (...) {
        failed = true;
        if (self && !isCancellation(std::current_exception())) {
            self->m_work.fail(std::current_exception());
        }
    }
    // Success leaves the busy flag set, because the next step of the same set-up still needs it.
    if (self && failed) {
        self->m_work.end();
    }
    co_return self && !failed;
}

QCoro::Task<void> KelvraAppFilterSystemSetup::setUpSystemComponents() { return runSetUp(QPointer(this)); }

QCoro::Task<void> KelvraAppFilterSystemSetup::runSetUp(Self self)
{
    if (!self || !self->canSetUp()) {
        co_return;
    }
    // Taken before the first await, so that a second request meanwhile fails canSetUp() and
    // returns.
    self->m_work.begin();
    self->m_work.setError(std::nullopt);
    if (self->m_environment.isOutsideInstallFolder()) {
        self->m_work.setError(Words::localized(Words::moveToInstallFolder));
        self->m_work.end();
        co_return;
    }

    std::optional<int> installed;
    const bool installDone = co_await setUpStep(self, [&]() -> QCoro::Task<void> {
        installed = co_await self->m_environment.installTunnelService();
    });
    if (!installDone) {
        co_return;
    }
    if (installed == int(SystemExtension::willCompleteAfterReboot)) {
        // The helper waits until the tunnel service is enabled.
        self->m_work.setNotice(Words::localized(Words::restartRequired));
        self->m_work.end();
        co_return;
    }

    if (self->m_environment.rootHelperStatus() != HelperServiceManager::Status::requiresApproval) {
        if (!co_await setUpStep(self, self->m_environment.registerRootHelper)) {
            co_return;
        }
    }
    // The status is read again because the registration just above may be what made approval
    // necessary.
    if (self->m_environment.rootHelperStatus() == HelperServiceManager::Status::requiresApproval) {
        self->m_environment.openApprovalSettings();
    }
    self->m_work.setNotice(Words::localized(Words::setUpRequested));
    co_await KelvraAppFilterWork::endAfter(&self->m_work, self->m_status.refresh());
}

void KelvraAppFilterSystemSetup::startOver()
{
    try {
        m_environment.store.resetUnreadable();
    } catch (...) {
        m_work.fail(std::current_exception());
        return;
    }
    // The reload comes before the save, so that the old draft is not written over the reset store.
    m_draft.reload();
    m_saving.save(false);
}

} // namespace kelvra

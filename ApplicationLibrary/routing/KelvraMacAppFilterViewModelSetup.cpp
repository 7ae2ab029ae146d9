// The two recovery paths: setting up the tunnel service and the helper that per-application
// rules need, without connecting; and starting over from an unreadable rules file.

#include "ApplicationLibrary/routing/KelvraMacAppFilterViewModel.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterStore.h"
#include "ApplicationLibrary/routing/KelvraMacAppFilterWords.h"
#include "Library/core/CancelledError.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/SystemExtension.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

using Words = KelvraMacAppFilterWords;

// Sets up the tunnel service first and the helper second, and separately replaces an unreadable
// rules file. canSetUp admits the setup only when no operation is under way and the tunnel is
// absent, invalid or disconnected. runSetUp passes its awaited work through setUpStep, which turns
// an exception into false and has then already cleared the working flag, so the caller just
// returns. The other ways out of runSetUp clear the flag themselves or through finish.
bool KelvraMacAppFilterViewModel::canSetUp() const
{
    const TunnelControl& tunnel = m_environment.tunnel;
    const bool settled = !tunnel.hasProfile() || tunnel.status() == TunnelStatus::invalid || tunnel.status() == TunnelStatus::disconnected;
    return Variant::useSystemExtension && !isConnected() && !m_working && !tunnel.isBusy() && settled;
}

// A cancellation ends the setup without a message, while another exception is shown as the error.
// The result is also false when the view model is gone, so after true the caller may go on using
// self.
QCoro::Task<bool> KelvraMacAppFilterViewModel::setUpStep(Self self, std::function<QCoro::Task<void>()> step)
{
    bool failed = false;
    try {
        co_await step();
    } catch (...) {
        failed = true;
        if (self && !isCancellation(std::current_exception())) {
            self->setError(Words::describe(std::current_exception()));
        }
    }
    if (self && failed) {
        self->setWorking(false);
    }
    co_return self && !failed;
}

QCoro::Task<void> KelvraMacAppFilterViewModel::setUpSystemComponents() { return runSetUp(QPointer(this)); }

QCoro::Task<void> KelvraMacAppFilterViewModel::runSetUp(Self self)
{
    if (!self || !self->canSetUp()) {
        co_return;
    }
    self->setWorking(true);
    self->setError(std::nullopt);
    if (self->m_environment.isOutsideInstallFolder()) {
        self->setError(Words::localized(Words::moveToInstallFolder));
        self->setWorking(false);
        co_return;
    }

    std::optional<int> installed;
    // A step returns no value, so the result code comes out through the captured variable, which
    // lives in this coroutine's frame during the await.
    const bool installDone = co_await setUpStep(self, [&]() -> QCoro::Task<void> {
        installed = co_await self->m_environment.installTunnelService();
    });
    if (!installDone) {
        co_return;
    }
    // An empty result does not equal the code, so the setup then goes on to the helper.
    if (installed == int(SystemExtension::willCompleteAfterReboot)) {
        // The helper waits until the tunnel service is enabled.
        self->setNotice(Words::localized(Words::restartRequired));
        self->setWorking(false);
        co_return;
    }

    // A helper that already waits for approval is not registered again; the run goes straight to
    // the approval settings.
    if (self->m_environment.rootHelperStatus() != HelperServiceManager::Status::requiresApproval) {
        if (!co_await setUpStep(self, self->m_environment.registerRootHelper)) {
            co_return;
        }
    }
    // Asked afresh, because the registration above may itself have left the helper waiting for
    // approval.
    if (self->m_environment.rootHelperStatus() == HelperServiceManager::Status::requiresApproval) {
        self->m_environment.openApprovalSettings();
    }
    self->setNotice(Words::localized(Words::setUpRequested));
    co_await finish(self, true);
}

void KelvraMacAppFilterViewModel::startOver()
{
    try {
        m_environment.store.resetUnreadable();
    } catch (...) {
        setError(Words::describe(std::current_exception()));
        return;
    }
    // Reached only after a successful reset; on failure the draft is untouched. The task of save
    // is not awaited: a QCoro task starts at once and runs on by itself.
    setDraft(savedPolicy());
    save(false);
}

} // namespace kelvra

/*
 * Decides whether the tunnel host counts as installed, and lets install and uninstall change that
 * by clearing or setting a removal mark in the user defaults; no program file is touched here. An
 * override can replace the computed state and a preset result can replace the outcome of both
 * operations. The setters compare installed() before and after, so installedChanged is emitted
 * only when the visible answer differs.
 */
#include "Library/tunnel/SystemExtension.h"

#include "Library/core/SharedInstance.h"
#include "Library/storage/UserDefaults.h"
#include "Library/tunnel/ExtensionProcess.h"
#include "Library/tunnel/TunnelControl.h"
#include "Library/tunnel/TunnelError.h"

#include <QPointer>

namespace kelvra {

SystemExtension& SystemExtension::shared() { return SharedInstance<SystemExtension>::get("SystemExtension"); }

bool SystemExtension::installed() const
{
    if (m_override) {
        return *m_override;
    }
    // A missing mark means not removed, but the executable must also be found.
    return !UserDefaults::standard().boolean(removedKey).value_or(false) && !ExtensionProcess::executablePath().isEmpty();
}

void SystemExtension::setInstalled(bool installed)
{
    const bool before = this->installed();
    m_override = installed;
    if (before != installed) {
        Q_EMIT installedChanged();
    }
}

void SystemExtension::resetInstalled()
{
    const bool before = installed();
    m_override.reset();
    if (before != installed()) {
        Q_EMIT installedChanged();
    }
}

// A preset result that is itself empty still counts as an answer; only resetInstallResult() brings
// `own` back.
std::optional<int> SystemExtension::answerOr(std::optional<int> own) { return m_result.value_or(own); }

void SystemExtension::setRemoved(bool removed)
{
    const bool before = installed();
    if (removed) {
        UserDefaults::standard().set(removedKey, true);
    } else if (UserDefaults::standard().contains(removedKey)) {
        // Installing is asked for at every start: a mark that is not there is left alone,
        // so the suite is not rewritten and synced each time.
        UserDefaults::standard().remove(removedKey);
    }
    // A test's setting follows the mark too.
    if (m_override) {
        m_override = !removed;
    }
    if (before != installed()) {
        Q_EMIT installedChanged();
    }
}

QCoro::Task<bool> SystemExtension::isInstalled() { co_return shared().installed(); }

QCoro::Task<std::optional<int>> SystemExtension::install(bool forceUpdate, bool inBackground)
{
    Q_UNUSED(forceUpdate);
    Q_UNUSED(inBackground);
    SystemExtension& self = shared();
    // The removal mark is not consulted, since installing is what clears it. An override takes the
    // place of the search for the executable.
    if (!self.m_override.value_or(!ExtensionProcess::executablePath().isEmpty())) {
        throw TunnelError(TunnelError::launchFailed,
            QStringLiteral("The tunnel host kelvra-system was not found beside Kelvra. Set KELVRA_SYSTEM_BIN to its path."));
    }
    const std::optional<int> result = self.answerOr(int(completed));
    // A pending reboot leaves the host as it was until then.
    if (result != int(willCompleteAfterReboot)) {
        // An empty result also compares unequal to the reboot code, so it clears the mark too.
        self.setRemoved(false);
    }
    co_return result;
}

QCoro::Task<std::optional<int>> SystemExtension::uninstall(TunnelControl& tunnel)
{
    QPointer<TunnelControl> door(&tunnel);
    // A removed host must not keep carrying traffic.
    if (door->hasProfile() && door->status() != TunnelStatus::disconnected && door->status() != TunnelStatus::invalid) {
        // Awaited before the mark is set: if stopping throws, the host stays marked as it was.
        co_await door->stopAll();
    }
    SystemExtension& self = shared();
    const std::optional<int> result = self.answerOr(int(completed));
    if (result != int(willCompleteAfterReboot)) {
        self.setRemoved(true);
    }
    co_return result;
}

void SystemExtension::setInstallResult(std::optional<int> result) { m_result = result; }

void SystemExtension::resetInstallResult() { m_result.reset(); }

} // namespace kelvra

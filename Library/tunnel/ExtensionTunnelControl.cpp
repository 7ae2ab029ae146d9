/*
 * Drives the tunnel through whichever profile is current and republishes its state. Profiles
 * arrive from the environments' signal, from load and from connect, and all pass through adopt,
 * which moves the signal connections to the new profile and copies its values. The coordinator's
 * state is copied separately by mirrorCoordinator. Commands for one profile go to profile(), which
 * falls back to the disconnected one, so callers need no null check.
 */
#include "Library/tunnel/ExtensionTunnelControl.h"

#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/VPNOperationCoordinator.h"

namespace kelvra {

ExtensionTunnelControl::ExtensionTunnelControl(ExtensionEnvironments& environments, QObject* parent)
    : TunnelControl(parent)
    , m_environments(&environments)
    , m_disconnected(new ExtensionProfile(ExtensionProfile::AlwaysDisconnected {}, this))
{
    // The environments are held weakly, so the slot treats their absence as having no profile.
    QObject::connect(&environments, &ExtensionEnvironments::extensionProfileChanged, this,
        [this] { adopt(m_environments ? m_environments->extensionProfile() : nullptr); });
    VPNOperationCoordinator& coordinator = VPNOperationCoordinator::shared();
    QObject::connect(&coordinator, &VPNOperationCoordinator::isBusyChanged, this, &ExtensionTunnelControl::mirrorCoordinator);
    QObject::connect(&coordinator, &VPNOperationCoordinator::desiredRunningChanged, this, &ExtensionTunnelControl::mirrorCoordinator);
    QObject::connect(&coordinator, &VPNOperationCoordinator::generationChanged, this, &ExtensionTunnelControl::mirrorCoordinator);
    // The signals above report only later changes, so the current values are copied once here.
    // Without this the published values would stay at their defaults until something changed.
    adopt(environments.extensionProfile());
    mirrorCoordinator();
}

ExtensionProfile* ExtensionTunnelControl::profile() const
{
    return m_profile ? m_profile.data() : m_disconnected;
}

void ExtensionTunnelControl::adopt(ExtensionProfile* profile)
{
    // The built-in disconnected profile counts as none: m_profile stays null and hasProfile is
    // published as false, not as a loaded profile that happens to be stopped.
    if (profile == m_disconnected) {
        profile = nullptr;
    }
    if (m_profile != profile) {
        // Only the connections recorded for the old profile are cut. Left in place, they would run
        // mirrorProfile on signals from a profile that is no longer current.
        for (const QMetaObject::Connection& connection : std::as_const(m_profileConnections)) {
            QObject::disconnect(connection);
        }
        m_profileConnections.clear();
        m_profile = profile;
        if (profile) {
            m_profileConnections.append(
                QObject::connect(profile, &ExtensionProfile::statusChanged, this, &ExtensionTunnelControl::mirrorProfile));
            m_profileConnections.append(
                QObject::connect(profile, &ExtensionProfile::connectedDateChanged, this, &ExtensionTunnelControl::mirrorProfile));
            m_profileConnections.append(
                QObject::connect(profile, &ExtensionProfile::onDemandActiveChanged, this, &ExtensionTunnelControl::mirrorProfile));
        }
    }
    // Runs even when the profile is unchanged, so adopting the same one again refreshes the
    // published values without connecting its signals twice.
    mirrorProfile();
}

void ExtensionTunnelControl::mirrorProfile()
{
    setHasProfile(!m_profile.isNull());
    // With no profile loaded the values are reset explicitly, so a status or date of the previous
    // profile does not linger.
    setStatus(m_profile ? m_profile->status() : TunnelStatus::disconnected);
    setConnectedDate(m_profile ? m_profile->connectedDate() : std::nullopt);
    setOnDemandActive(m_profile && m_profile->onDemandActive());
}

void ExtensionTunnelControl::mirrorCoordinator()
{
    // Copies all three values whichever signal fired, so one slot serves the three connections.
    const VPNOperationCoordinator& coordinator = VPNOperationCoordinator::shared();
    setBusy(coordinator.isBusy());
    setDesiredRunning(coordinator.desiredRunning());
    setGeneration(coordinator.generation());
}

QCoro::Task<void> ExtensionTunnelControl::reload()
{
    QPointer<ExtensionEnvironments> environments = m_environments;
    if (environments) {
        co_await environments->reload();
    }
}

QCoro::Task<bool> ExtensionTunnelControl::load()
{
    // This object may be destroyed while the coroutine is suspended, so the weak pointer is tested
    // before any member is touched. The result still tells whether a profile was loaded, even if
    // nothing is left to adopt it.
    QPointer<ExtensionTunnelControl> self(this);
    ExtensionProfile* loaded = co_await ExtensionProfile::load();
    if (self) {
        adopt(loaded);
    }
    co_return loaded != nullptr;
}

QCoro::Task<void> ExtensionTunnelControl::refreshStatus() { co_await profile()->refreshStatus(); }

QCoro::Task<void> ExtensionTunnelControl::connect(Step preparation)
{
    QPointer<ExtensionTunnelControl> self(this);
    ExtensionProfile* started = co_await ExtensionProfile::connect(std::move(preparation));
    // The started profile need not be the one held before, so it is adopted for its status to be
    // followed. If connecting throws, adopt is skipped and the current profile stays.
    if (self) {
        adopt(started);
    }
}

QCoro::Task<void> ExtensionTunnelControl::stop() { co_await profile()->stop(); }

// A static call that does not go through profile(), so it does not depend on a profile being
// loaded here.
QCoro::Task<void> ExtensionTunnelControl::stopAll() { co_await ExtensionProfile::stopAll(); }

QCoro::Task<void> ExtensionTunnelControl::restart(Step preparation) { co_await profile()->restart(std::move(preparation)); }

QCoro::Task<void> ExtensionTunnelControl::reloadService() { co_await profile()->reloadService(); }

QCoro::Task<void> ExtensionTunnelControl::updateOnDemandRules(bool enabled, bool alwaysOn)
{
    co_await profile()->updateOnDemandRules(enabled, alwaysOn);
}

QCoro::Task<void> ExtensionTunnelControl::runOperation(bool wantRunning, QString reason, Step step)
{
    co_await VPNOperationCoordinator::shared().run(wantRunning, std::move(reason), std::move(step));
}

std::optional<KelvraTunnelIntent> ExtensionTunnelControl::intent() const { return KelvraTunnelStateStore::shared().intent(); }

QCoro::Task<KelvraLatencyProbeResponse> ExtensionTunnelControl::requestLatencyProbe(KelvraLatencyProbeRequest request)
{
    co_return co_await profile()->requestLatencyProbe(std::move(request));
}

QCoro::Task<std::optional<KelvraAppFilterStatus>> ExtensionTunnelControl::requestAppFilterStatus()
{
    co_return co_await profile()->requestAppFilterStatus();
}

} // namespace kelvra

/*
 * Samples the clock, the stored applied tunnel and the tunnel's status at each timeout, announces
 * the first two only when they differ from the last sample, and hands the third to the data-plane
 * monitor together with the selected region's measurements.
 */
#include "ApplicationLibrary/home/KelvraHomeTick.h"

#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/tunnel/TunnelControl.h"

namespace kelvra {

KelvraHomeTick::KelvraHomeTick(const KelvraHomeEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_environment(environment)
    , m_now(QDateTime::currentDateTime())
{
    m_timer.setInterval(int(environment.limits.tick.count()));
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { onTimerTick(QDateTime::currentDateTime()); });
}

void KelvraHomeTick::onTimerTick(const QDateTime& date)
{
    if (m_now != date) {
        m_now = date;
        Q_EMIT nowChanged();
    }
    std::optional<KelvraAppliedTunnel> applied = KelvraTunnelStateStore::shared().applied();
    if (m_appliedTunnel != applied) {
        m_appliedTunnel = std::move(applied);
        Q_EMIT appliedTunnelChanged();
    }
    const TunnelControl& tunnel = m_environment.tunnel;
    // A connected status without a profile counts as not connected.
    const bool connected = tunnel.hasProfile() && tunnel.status() == TunnelStatus::connected;
    const std::optional<KelvraRegionItem>& selected = m_environment.regions.selectedRegion();
    // The monitor is fed on every tick, changed or not; without a selected region both
    // measurements go in as nullopt.
    m_environment.dataPlane.update(connected, selected ? std::optional(selected->quality) : std::nullopt,
        selected ? selected->latencyMs : std::nullopt);
}

} // namespace kelvra

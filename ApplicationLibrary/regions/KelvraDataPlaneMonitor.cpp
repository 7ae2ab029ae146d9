/*
 * Folds two inputs into one health value: request outcomes arriving through the client's signal,
 * and the tunnel and region state given to update. Both paths end in republish, which holds the
 * health's issue against the last published copy, so repeated ticks with nothing new cause neither
 * a signal nor a journal line.
 */
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"

#include "ApplicationLibrary/account/KelvraApiClient.h"
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"
#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "Library/core/SharedInstance.h"

namespace kelvra {

KelvraDataPlaneMonitor::KelvraDataPlaneMonitor(Environment environment, QObject* parent)
    : QObject(parent)
    , m_routing(&environment.routing)
{
    QObject::connect(&environment.client, &KelvraApiClient::responseObserved, this, &KelvraDataPlaneMonitor::recordProbe);
}

KelvraDataPlaneMonitor& KelvraDataPlaneMonitor::shared() { return SharedInstance<KelvraDataPlaneMonitor>::get("KelvraDataPlaneMonitor"); }

std::optional<bool> KelvraDataPlaneMonitor::reachability(std::optional<KelvraConnectionQuality> quality, std::optional<qint64> latencyMs)
{
    if (!quality || *quality == KelvraConnectionQuality::checking) {
        return std::nullopt;
    }
    if (*quality == KelvraConnectionQuality::unavailable) {
        return false;
    }
    // A measured quality without a latency proves nothing yet, so it stays unknown rather than
    // counting as reachable.
    return latencyMs ? std::optional(true) : std::nullopt;
}

void KelvraDataPlaneMonitor::update(bool connected, std::optional<KelvraConnectionQuality> quality, std::optional<qint64> latencyMs)
{
    // m_routing turns null once the store is destroyed; the tunnel then counts as not connected.
    const bool fullVPN = m_routing && m_routing->policy().mode == KelvraRoutingMode::fullVPN;
    m_health.setTunnelConnected(connected && fullVPN);
    m_health.setSelectedNodeReachable(reachability(quality, latencyMs));
    republish();
}

void KelvraDataPlaneMonitor::recordProbe(bool success)
{
    m_health.recordProbe(success);
    republish();
}

void KelvraDataPlaneMonitor::republish()
{
    if (m_issue == m_health.issue) {
        return;
    }
    // Stored before the signal, so that a slot reading issue() gets the new value.
    m_issue = m_health.issue;
    KelvraDiagnosticsLogger::log(QStringLiteral("recovery"),
        QStringLiteral("data_plane_issue=%1 failures=%2").arg(rawValue(m_issue)).arg(m_health.consecutiveFailures));
    Q_EMIT issueChanged();
}

} // namespace kelvra

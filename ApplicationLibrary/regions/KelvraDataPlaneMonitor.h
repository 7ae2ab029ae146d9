#pragma once
// Watches whether the connected tunnel carries traffic. While the tunnel is connected in
// full-VPN mode every service request travels through it, so the monitor counts the
// requests whose answers stopped arriving (the API client's responseObserved signal) and
// publishes the issue its KelvraDataPlaneHealth derives; the home screen's tick tells it
// whether the tunnel is connected and how the selected region measured. Every change of the
// published issue is written to the journal. Main thread.

#include "ApplicationLibrary/catalog/KelvraConnectionQuality.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneHealth.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace kelvra {

class KelvraApiClient;
class KelvraRoutingStore;

class KelvraDataPlaneMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<kelvra::KelvraDataPlaneHealth::Issue> issue READ issue NOTIFY issueChanged)

public:
    using Issue = KelvraDataPlaneHealth::Issue;

    struct Environment {
        // Whose answers are counted, from the moment the monitor exists.
        KelvraApiClient& client;
        // Failures count only while its policy routes everything through the tunnel.
        KelvraRoutingStore& routing;
    };

    explicit KelvraDataPlaneMonitor(Environment environment, QObject* parent = nullptr);

    // The monitor app/ builds at start-up.
    static KelvraDataPlaneMonitor& shared();

    const std::optional<Issue>& issue() const { return m_issue; }
    const KelvraDataPlaneHealth& health() const { return m_health; }

    // Once a second from the home screen: `connected` when the tunnel's status is connected,
    // with the selected region's quality and latency (none when no region is selected).
    void update(bool connected, std::optional<KelvraConnectionQuality> quality, std::optional<qint64> latencyMs);
    // One service request's outcome: true when an answer of any status arrived.
    void recordProbe(bool success);

    // The latency measurement's word on a region: none while unmeasured or checking, false
    // when unavailable, true when it has a latency.
    static std::optional<bool> reachability(std::optional<KelvraConnectionQuality> quality, std::optional<qint64> latencyMs);

Q_SIGNALS:
    void issueChanged();

private:
    void republish();

    QPointer<KelvraRoutingStore> m_routing;
    KelvraDataPlaneHealth m_health;
    std::optional<Issue> m_issue;
};

} // namespace kelvra

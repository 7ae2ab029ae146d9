#pragma once
// Whether the connected tunnel still carries traffic, judged from the service requests that
// failed in a row while the tunnel was up in full-VPN mode and from what the latency
// measurement says about the selected region. Two failures in a row raise an issue: the
// selected region's server is unreachable when it was measured unreachable, else the tunnel
// carries no traffic.

#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace kelvra {

struct KelvraDataPlaneHealth {
    Q_GADGET

public:
    enum class Issue { nodeUnreachable, noTraffic };
    Q_ENUM(Issue)

    // Connected in full-VPN mode: only then are failures counted.
    bool tunnelConnected = false;
    qint64 consecutiveFailures = 0;
    // The latency measurement's word on the selected region; none when it has none.
    std::optional<bool> selectedNodeReachable;
    std::optional<Issue> issue;

    // A change clears the count and the issue; the same value changes nothing.
    void setTunnelConnected(bool connected);
    void setSelectedNodeReachable(std::optional<bool> reachable);
    // One request outcome; ignored while the tunnel is not connected in full-VPN mode.
    void recordProbe(bool success);

    bool operator==(const KelvraDataPlaneHealth&) const = default;

private:
    void deriveIssue();
};

// "nodeUnreachable", "noTraffic", or "none" for no issue.
QString rawValue(std::optional<KelvraDataPlaneHealth::Issue> issue);
std::optional<KelvraDataPlaneHealth::Issue> dataPlaneIssueFromRawValue(const QString& text);

} // namespace kelvra

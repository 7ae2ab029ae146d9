#pragma once
// What the account store and the connection report need of other parts: the tunnel
// control (stop every VPN configuration), the region manager, the product profile importer
// and latency probing. The last three are built on top of the account, so they cannot be
// called from here by name; start-up installs their operations into these slots, each of
// which starts as a no-op (or "nothing known"). Stopping the tunnels starts wired to the
// tunnel control. Main thread.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

// What the connection report reads of the selected region.
struct KelvraReportRegion {
    QString countryName;
    std::optional<qint64> latencyMs;
    QString vlessUri;

    bool operator==(const KelvraReportRegion&) const = default;
};

// The host and port latency probing derives from a region's VLESS link.
struct KelvraReportEndpoint {
    QString host;
    qint64 port = 0;

    bool operator==(const KelvraReportEndpoint&) const = default;
};

struct KelvraAccountHooks {
    // Stops every VPN configuration of the application; may throw. ExtensionProfile::stopAll
    // unless start-up installs another.
    std::function<QCoro::Task<void>()> stopAllTunnels;
    // KelvraRegionManager::shared().reset().
    std::function<void()> resetRegionManager;
    // The region manager's refreshTaskSlot.run with a body that calls refreshOperation for
    // the manager (held weakly): reloads the regions of the account now signed in.
    std::function<QCoro::Task<void>()> refreshRegions;
    // KelvraProfileImporter::removeProfile: removes the product's engine profile and its
    // files, deletes the catalog cache and clears the tunnel state's account part.
    std::function<QCoro::Task<void>()> removeProductProfile;
    // KelvraRegionManager::shared().selectedRegion.
    std::function<std::optional<KelvraReportRegion>()> selectedRegion;
    // KelvraLatencyService::endpoint.
    std::function<std::optional<KelvraReportEndpoint>(const QString& vlessUri)> endpointFromVlessUri;

    // The installed operations; every slot is filled.
    static KelvraAccountHooks& installed();
    // Puts `hooks` in place; empty slots take their starting operation.
    static void install(KelvraAccountHooks hooks);
};

} // namespace kelvra

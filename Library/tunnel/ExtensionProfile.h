#pragma once
// The installed tunnel configuration and the control of its tunnel host, kelvra-system.
//
// Connecting starts kelvra-system when it is not running (ExtensionProcess) and asks it to
// start the engine with the selected engine profile. The status follows the host: while a
// host runs, a watch connection receives its status; with no host the tunnel is
// disconnected. A host that acts on the on-demand rules keeps running while its tunnel is
// stopped (onDemandActive), and may start it again by itself. Starts and stops go through VPNOperationCoordinator, one at a time.
// Every wait on the host has a time-out and none blocks the main thread.

#include "Library/tunnel/KelvraAppFilterStatus.h"
#include "Library/tunnel/KelvraLatencyProbe.h"
#include "Library/tunnel/TunnelStatus.h"

#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class TunnelSocket;

class ExtensionProfile : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvra::TunnelStatusType::TunnelStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(QDateTime connectedDate READ connectedDateValue NOTIFY connectedDateChanged)
    Q_PROPERTY(bool onDemandActive READ onDemandActive NOTIFY onDemandActiveChanged)

public:
    // A main-thread step run before the tunnel starts; its error stops the start.
    using Preparation = std::function<QCoro::Task<void>()>;

    // Marks the profile that stands for no installed configuration.
    struct AlwaysDisconnected { };

    // The configuration of this run, which load() and connect() give (built by app/).
    explicit ExtensionProfile(QObject* parent = nullptr);
    // A profile that is always disconnected and whose operations do nothing (or report a
    // tunnel that is not running), for a door without an installed configuration.
    explicit ExtensionProfile(AlwaysDisconnected, QObject* parent = nullptr);
    ~ExtensionProfile() override;

    // The installed configuration, or null when none is installed.
    static QCoro::Task<ExtensionProfile*> load();
    static QCoro::Task<void> install();
    // Runs the preparation, installs the configuration when needed and starts the tunnel;
    // returns the started profile. The preparation's error is rethrown unchanged and
    // nothing is started; a start that fails or is cancelled leaves the tunnel stopped.
    static QCoro::Task<ExtensionProfile*> connect(Preparation preparation);
    // Cancels a start in progress and stops the tunnel; harmless when nothing runs.
    static QCoro::Task<void> stopAll();

    TunnelStatus status() const { return m_status; }
    std::optional<QDateTime> connectedDate() const { return m_connectedDate; }
    QDateTime connectedDateValue() const { return m_connectedDate.value_or(QDateTime()); }
    // A host runs that acts on the on-demand mode and rules, with or without a tunnel.
    bool onDemandActive() const { return m_onDemandActive; }

    // Asks the host; afterwards status() is current. Never throws.
    QCoro::Task<void> refreshStatus();
    QCoro::Task<void> start();
    QCoro::Task<void> startService();
    QCoro::Task<void> stop();
    // Stops the tunnel, runs the preparation and starts it again.
    QCoro::Task<void> restart(Preparation preparation = {});
    // The running engine takes the profile named by selectedProfileID.
    QCoro::Task<void> reloadService();
    // The running host reads the stored on-demand mode and rules again and acts on them.
    QCoro::Task<void> updateOnDemandRules(bool enabled, bool alwaysOn);

    // A TCP handshake timing measured by the running host; throws when it cannot be asked.
    QCoro::Task<KelvraLatencyProbeResponse> requestLatencyProbe(KelvraLatencyProbeRequest request);
    // The host's per-application filter report; none when no host answers. Never throws.
    QCoro::Task<std::optional<KelvraAppFilterStatus>> requestAppFilterStatus();

Q_SIGNALS:
    void statusChanged(kelvra::TunnelStatusType::TunnelStatus status);
    void connectedDateChanged();
    void onDemandActiveChanged();

private:
    static ExtensionProfile& shared();

    QCoro::Task<void> startHost(CancellationToken token);
    QCoro::Task<void> shutdownHost();
    QCoro::Task<bool> hostAnswers();
    QCoro::Task<void> ensureWatch();
    void applyStatus(const QJsonObject& status);
    void setStatus(TunnelStatus status);
    void setConnectedDate(std::optional<QDateTime> date);
    void setOnDemandActive(bool active);

    const bool m_prototype;
    TunnelStatus m_status = TunnelStatus::disconnected;
    std::optional<QDateTime> m_connectedDate;
    bool m_onDemandActive = false;
    std::unique_ptr<TunnelSocket> m_watch;
    bool m_watchStarting = false;
    qint64 m_hostPid = 0;
};

} // namespace kelvra

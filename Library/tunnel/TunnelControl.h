#pragma once
// The one door through which the product's screens and stores reach the tunnel: the loaded
// extension profile (its status and connected date, load and reload), starting, stopping,
// restarting and reloading the tunnel, the operation coordinator that runs those one at a
// time, the user's start intent and the two questions only the running host answers.
//
// ExtensionTunnelControl is the real door, over ExtensionEnvironments, ExtensionProfile and
// VPNOperationCoordinator; tests script timing cases with a scripted door. The published
// values live here and the implementations keep them current, so every reader sees the
// same change signals. Without a loaded extension profile the tunnel counts as
// disconnected, stop and restart do nothing and reloadService fails. Every wait on
// kelvra-system has a time-out. Main thread.

#include "Library/storage/KelvraTunnelState.h"
#include "Library/tunnel/KelvraAppFilterStatus.h"
#include "Library/tunnel/KelvraLatencyProbe.h"
#include "Library/tunnel/TunnelStatus.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class TunnelControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY hasProfileChanged)
    Q_PROPERTY(kelvra::TunnelStatusType::TunnelStatus status READ status NOTIFY statusChanged)
    Q_PROPERTY(QDateTime connectedDate READ connectedDateValue NOTIFY connectedDateChanged)
    Q_PROPERTY(bool onDemandActive READ onDemandActive NOTIFY onDemandActiveChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(bool desiredRunning READ desiredRunning NOTIFY desiredRunningChanged)
    Q_PROPERTY(quint64 generation READ generation NOTIFY generationChanged)

public:
    // A main-thread step run before a start; its error stops the start and is passed on
    // unchanged.
    using Step = std::function<QCoro::Task<void>()>;

    explicit TunnelControl(QObject* parent = nullptr) : QObject(parent) {}

    // The door app/ builds at start-up.
    static TunnelControl& shared();

    // ---- The loaded extension profile ----

    // Whether an extension profile (the installed tunnel configuration) is loaded.
    bool hasProfile() const { return m_hasProfile; }
    // The loaded profile's status; disconnected when none is loaded.
    TunnelStatus status() const { return m_status; }
    std::optional<QDateTime> connectedDate() const { return m_connectedDate; }
    QDateTime connectedDateValue() const { return m_connectedDate.value_or(QDateTime()); }
    // The host runs and acts on the on-demand mode and rules, with or without a tunnel: it
    // takes changed on-demand settings although the tunnel may be stopped.
    bool onDemandActive() const { return m_onDemandActive; }

    // Loads the installed profile again for every screen (the environments' reload); never
    // throws: a failed load leaves none loaded.
    virtual QCoro::Task<void> reload() = 0;
    // Loads the installed profile and asks its status; true when one is installed. Throws
    // when the installed configuration cannot be read.
    virtual QCoro::Task<bool> load() = 0;
    // Asks the host; afterwards status() is current. Never throws.
    virtual QCoro::Task<void> refreshStatus() = 0;

    // ---- Operations (each through the coordinator) ----

    // Runs the preparation, installs the configuration when needed and starts the tunnel;
    // the started profile is the loaded one afterwards. A start that fails or is cancelled
    // leaves the tunnel stopped.
    virtual QCoro::Task<void> connect(Step preparation) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // Cancels a start in progress and stops the tunnel; harmless when nothing runs.
    virtual QCoro::Task<void> stopAll() = 0;
    // Stops the tunnel, runs the preparation and starts it again.
    virtual QCoro::Task<void> restart(Step preparation) = 0;
    // The running engine takes the selected engine profile; throws when no tunnel runs.
    virtual QCoro::Task<void> reloadService() = 0;
    // The running host takes up the stored on-demand mode and rules and acts on them;
    // `enabled` and `alwaysOn` are the mode's two switches. Throws when no host runs.
    virtual QCoro::Task<void> updateOnDemandRules(bool enabled, bool alwaysOn) = 0;

    // ---- The coordinator ----

    // Awaits its turn after every earlier operation, then runs `step`; `wantRunning` is
    // what the operation leaves the tunnel wanting. Passes the step's error on; throws
    // CancelledError when stopAll cancelled it while it waited.
    virtual QCoro::Task<void> runOperation(bool wantRunning, QString reason, Step step) = 0;
    // An operation runs or waits.
    bool isBusy() const { return m_busy; }
    // The newest operation asked for a running tunnel.
    bool desiredRunning() const { return m_desiredRunning; }
    // Changes whenever a newer operation begins.
    quint64 generation() const { return m_generation; }

    // ---- What the host and the shared state say ----

    // Whether the user last asked for a running tunnel (the shared tunnel state).
    virtual std::optional<KelvraTunnelIntent> intent() const = 0;
    // A TCP handshake timing measured by the running host; throws when it cannot be asked.
    virtual QCoro::Task<KelvraLatencyProbeResponse> requestLatencyProbe(KelvraLatencyProbeRequest request) = 0;
    // The host's per-application filter report; none when no host answers. Never throws.
    virtual QCoro::Task<std::optional<KelvraAppFilterStatus>> requestAppFilterStatus() = 0;

Q_SIGNALS:
    void hasProfileChanged();
    void statusChanged(kelvra::TunnelStatusType::TunnelStatus status);
    void connectedDateChanged();
    void onDemandActiveChanged();
    void isBusyChanged();
    void desiredRunningChanged();
    void generationChanged();

protected:
    void setHasProfile(bool value);
    void setStatus(TunnelStatus value);
    void setConnectedDate(std::optional<QDateTime> value);
    void setOnDemandActive(bool value);
    void setBusy(bool value);
    void setDesiredRunning(bool value);
    void setGeneration(quint64 value);

private:
    bool m_hasProfile = false;
    TunnelStatus m_status = TunnelStatus::disconnected;
    std::optional<QDateTime> m_connectedDate;
    bool m_onDemandActive = false;
    bool m_busy = false;
    bool m_desiredRunning = false;
    quint64 m_generation = 0;
};

} // namespace kelvra

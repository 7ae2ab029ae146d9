#pragma once
// A tunnel door whose every answer the test scripts, for timing cases the real
// kelvra-system cannot be made to show on demand: a start that stays disconnected, a busy
// coordinator, a failing stop, a status sequence, a held operation. It records each call by
// name ("connect", "operation running=false reason=operation", …), runs the preparation
// steps it is handed and runs its operations through a coordinator of its own.

#include "Library/tunnel/TunnelControl.h"
#include "Library/tunnel/VPNOperationCoordinator.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <exception>

namespace kelvra::test {

class ScriptedTunnelControl : public TunnelControl {
    Q_OBJECT

public:
    explicit ScriptedTunnelControl(QObject* parent = nullptr);

    // ---- Scripting ----

    // What load() and reload() find: an installed configuration or none.
    void setInstalled(bool installed) { m_installed = installed; }
    // Puts a value in place at once, as the host's status report would.
    void setHasProfileNow(bool value) { setHasProfile(value); }
    void setStatusNow(TunnelStatus status) { setStatus(status); }
    void setConnectedDateNow(std::optional<QDateTime> date) { setConnectedDate(std::move(date)); }
    // Starts an operation of another window that holds the coordinator (busy, wanting
    // `wantRunning`, a new generation) until endForeignOperation.
    void beginForeignOperation(bool wantRunning);
    void endForeignOperation() { m_foreignHeld = false; }
    // The statuses the next refreshes find, one each; afterwards the status stays.
    void scriptRefreshes(QList<TunnelStatus> statuses) { m_refreshes = std::move(statuses); }
    // The status a successful connect or restart ends in (connected unless scripted).
    void setStatusAfterStart(TunnelStatus status) { m_statusAfterStart = status; }
    // Every later call named `call` throws `error` (before it changes anything).
    void failWith(const QString& call, std::exception_ptr error) { m_failures.insert(call, std::move(error)); }
    void succeed(const QString& call) { m_failures.remove(call); }
    // Calls named `call` wait, once begun and recorded, until released (or the door is
    // destroyed: then they end with CancelledError).
    void hold(const QString& call) { m_held.insert(call); }
    void release(const QString& call) { m_held.remove(call); }
    void setIntent(std::optional<KelvraTunnelIntent> intent) { m_intent = std::move(intent); }
    void setLatencyProbeResponse(KelvraLatencyProbeResponse response) { m_probeResponse = std::move(response); }
    void setAppFilterStatus(std::optional<KelvraAppFilterStatus> status) { m_appFilterStatus = std::move(status); }

    // ---- What happened ----

    const QStringList& calls() const { return m_calls; }
    // The switches of each updateOnDemandRules call, in order.
    const QList<std::pair<bool, bool>>& onDemandUpdates() const { return m_onDemandUpdates; }
    const QList<KelvraLatencyProbeRequest>& probeRequests() const { return m_probeRequests; }

    // ---- TunnelControl ----

    QCoro::Task<void> reload() override;
    QCoro::Task<bool> load() override;
    QCoro::Task<void> refreshStatus() override;
    QCoro::Task<void> connect(Step preparation) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> stopAll() override;
    QCoro::Task<void> restart(Step preparation) override;
    QCoro::Task<void> reloadService() override;
    QCoro::Task<void> updateOnDemandRules(bool enabled, bool alwaysOn) override;
    QCoro::Task<void> runOperation(bool wantRunning, QString reason, Step step) override;
    std::optional<KelvraTunnelIntent> intent() const override { return m_intent; }
    QCoro::Task<KelvraLatencyProbeResponse> requestLatencyProbe(KelvraLatencyProbeRequest request) override;
    QCoro::Task<std::optional<KelvraAppFilterStatus>> requestAppFilterStatus() override;

private:
    // Records the call, waits while it is held, throws its scripted failure.
    QCoro::Task<void> begin(QString call);
    void started();
    void stopped();
    void mirrorCoordinator();

    bool m_installed = true;
    QList<TunnelStatus> m_refreshes;
    TunnelStatus m_statusAfterStart = TunnelStatus::connected;
    QHash<QString, std::exception_ptr> m_failures;
    QSet<QString> m_held;
    std::optional<KelvraTunnelIntent> m_intent;
    KelvraLatencyProbeResponse m_probeResponse;
    std::optional<KelvraAppFilterStatus> m_appFilterStatus;
    QStringList m_calls;
    QList<std::pair<bool, bool>> m_onDemandUpdates;
    QList<KelvraLatencyProbeRequest> m_probeRequests;

    VPNOperationCoordinator m_coordinator;
    bool m_foreignHeld = false;
};

} // namespace kelvra::test

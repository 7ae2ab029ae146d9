#pragma once
// The real door to the tunnel: the environments' loaded ExtensionProfile (or, with none
// loaded, an always-disconnected one of its own), VPNOperationCoordinator and the shared tunnel
// state. It mirrors the loaded profile's status and connected date and the coordinator's
// state into TunnelControl's published values. Main thread.

#include "Library/tunnel/TunnelControl.h"

#include <QMetaObject>
#include <QPointer>

namespace kelvra {

class ExtensionEnvironments;
class ExtensionProfile;

class ExtensionTunnelControl : public TunnelControl {
    Q_OBJECT

public:
    explicit ExtensionTunnelControl(ExtensionEnvironments& environments, QObject* parent = nullptr);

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

    std::optional<KelvraTunnelIntent> intent() const override;
    QCoro::Task<KelvraLatencyProbeResponse> requestLatencyProbe(KelvraLatencyProbeRequest request) override;
    QCoro::Task<std::optional<KelvraAppFilterStatus>> requestAppFilterStatus() override;

private:
    // The loaded profile, or the one that is always disconnected.
    ExtensionProfile* profile() const;
    void adopt(ExtensionProfile* profile);
    void mirrorProfile();
    void mirrorCoordinator();

    QPointer<ExtensionEnvironments> m_environments;
    ExtensionProfile* const m_disconnected;
    QPointer<ExtensionProfile> m_profile;
    QList<QMetaObject::Connection> m_profileConnections;
};

} // namespace kelvra

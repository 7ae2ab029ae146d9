#pragma once
// The "Tools" page of the engine window: the "Endpoints" section with the engine's Tailscale
// endpoints (each row opens the endpoint's page and carries the SSH connect menu of every
// endpoint's peers), the "Network" section with the network-quality and STUN test pages, and
// the "Debug" section (hidden while a remote server is controlled) with the crash and memory
// report lists, badged with their unread counts, and the flag row the settings' diagnostic
// value fills. The page keeps its own Tailscale status subscription (TailscaleStatusObserver).

#include "ApplicationLibrary/tools/ToolsSSHMenu.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;

namespace kelvra {

class ExtensionEnvironments;
class FormSection;
class ReportManager;
class SettingViewModel;
class TailscaleSSHLauncher;
class TailscaleSSHPeerStore;
class TailscaleStatusObserver;
class TailscaleStatusViewModel;
class TunnelControl;

class ToolsView : public QWidget {
    Q_OBJECT

public:
    // The remote server controlled now (its identity), none for this device.
    using ControlledServer = std::function<std::optional<QString>()>;

    // `remoteServer` tells which remote server is controlled (none given: never one);
    // `peerStore` is the scene's store of SSH peers.
    ToolsView(ExtensionEnvironments& environments, TunnelControl& tunnel, ControlledServer remoteServer = {},
        TailscaleSSHPeerStore* peerStore = nullptr, QWidget* parent = nullptr);

    SettingViewModel* settingModel() const { return m_settings; }
    TailscaleStatusViewModel* tailscaleModel() const { return m_tailscale; }
    TailscaleStatusObserver* statusObserver() const { return m_observer; }

    QList<SSHPeerInfo> sshPeerInfos() const;
    // The SSH connect menu every endpoint row shows, filled now; the caller owns it.
    QMenu* sshMenu(QWidget* parent = nullptr);
    // A window at once for a quick-connect peer, else the options sheet.
    void quickConnect(const SSHPeerInfo& info);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* reportLink(const QString& title, const QString& symbol, ReportManager* manager, const std::function<QWidget*()>& destination);
    void syncFlag();
    void syncDebug();
    void syncEndpoints();
    bool remoteServerControlled() const;

    SettingViewModel* m_settings;
    TailscaleStatusViewModel* m_tailscale;
    TailscaleSSHLauncher* m_launcher;
    ControlledServer m_remoteServer;
    TailscaleStatusObserver* m_observer;
    FormSection* m_endpoints = nullptr;
    FormSection* m_debug = nullptr;
    QLabel* m_flag = nullptr;
    bool m_flagLoadStarted = false;
};

} // namespace kelvra

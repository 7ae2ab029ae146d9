#pragma once
// The engine window's pages from the areas above it, for one run: the dashboard with its
// cards sheet, start/stop button and start failure alert, the settings with the scene's tray
// preferences, the tools, and remote control over the saved servers.

#include "ApplicationLibrary/engine/EngineWindowPages.h"

#include <QPointer>

namespace kelvra {

class EngineNotifications;
class RemoteServerManager;
class SettingsPageTable;

class KelvraEngineWindowPages : public EngineWindowPages {
public:
    struct Environment {
        RemoteServerManager& remoteServers;
        EngineNotifications& notifications;
        SettingsPageTable& settingsPages;
    };

    explicit KelvraEngineWindowPages(Environment environment);

    QWidget* makeDashboard(ExtensionEnvironments& environments, const EngineWindowContext& context) override;
    QWidget* makeTools(ExtensionEnvironments& environments) override;
    QWidget* makeSettings(ExtensionEnvironments& environments) override;
    QWidget* makeCardManagement() override;
    QWidget* makeStartStopButton(ExtensionEnvironments& environments, bool showsRuntimeDuration) override;
    QCoro::Task<std::optional<AlertState>> startServiceReportingFailure(ExtensionProfile* profile) override;
    QCoro::Task<QList<RemoteServer>> listRemoteServers() override;
    void fillRemoteControlMenu(QMenu* menu, ExtensionEnvironments& environments, const QList<RemoteServer>& servers) override;
    QWidget* makeRemoteUptimeText(CommandClient* client) override;
    void editCurrentRemoteServer(QWidget* over, ExtensionEnvironments& environments) override;

private:
    Environment m_environment;
};

} // namespace kelvra

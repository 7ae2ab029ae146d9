#pragma once
// The engine window's pages from other areas as the window's own tests see them: each page
// and the "Dashboard Items" sheet is a label with its title, the toolbar control an empty
// widget, no remote servers; a failed start counts its reports and answers `startFailure`.

#include "ApplicationLibrary/engine/EngineWindowPages.h"
#include "ApplicationLibrary/engine/NavigationPage.h"

namespace kelvra::test {

class TitleEnginePages : public EngineWindowPages {
public:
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

    // A label named "engine.page.placeholder" with `title`.
    static QWidget* titled(const QString& title);

    std::optional<AlertState> startFailure;
    int startFailureReports = 0;
};

} // namespace kelvra::test

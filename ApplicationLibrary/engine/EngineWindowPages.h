#pragma once
// What the engine window builds from areas above its own (the dashboard with its cards sheet
// and start/stop button, the settings, the tools, remote control): app/ implements it once
// per run and the window hands it to its pages in EngineWindowContext. Every entry is made
// by a real area; there is no empty one.

#include "ApplicationLibrary/engine/EngineWindowContext.h"
#include "Library/core/AlertState.h"
#include "Library/storage/RemoteServer.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class QMenu;
class QWidget;

namespace kelvra {

class CommandClient;
class ExtensionEnvironments;
class ExtensionProfile;

class EngineWindowPages {
public:
    virtual ~EngineWindowPages() = default;

    // The pages of the detail column that come from other areas.
    virtual QWidget* makeDashboard(ExtensionEnvironments& environments, const EngineWindowContext& context) = 0;
    virtual QWidget* makeTools(ExtensionEnvironments& environments) = 0;
    virtual QWidget* makeSettings(ExtensionEnvironments& environments) = 0;
    // The content of the "Dashboard Items" sheet.
    virtual QWidget* makeCardManagement() = 0;
    // The toolbar's start and stop control.
    virtual QWidget* makeStartStopButton(ExtensionEnvironments& environments, bool showsRuntimeDuration) = 0;
    // After a requested start ended disconnected: the alert that explains it, or none.
    virtual QCoro::Task<std::optional<AlertState>> startServiceReportingFailure(ExtensionProfile* profile) = 0;

    // Remote engines: the saved list (throws when it cannot be read), the toolbar menu's
    // entries, the running time of the engine behind a client, and the editor of the server
    // the engine windows control, in a sheet over `over`.
    virtual QCoro::Task<QList<RemoteServer>> listRemoteServers() = 0;
    virtual void fillRemoteControlMenu(QMenu* menu, ExtensionEnvironments& environments, const QList<RemoteServer>& servers) = 0;
    virtual QWidget* makeRemoteUptimeText(CommandClient* client) = 0;
    virtual void editCurrentRemoteServer(QWidget* over, ExtensionEnvironments& environments) = 0;
};

} // namespace kelvra

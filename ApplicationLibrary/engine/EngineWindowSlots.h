#pragma once
// The pieces of the engine window that other areas build (the dashboard with its cards sheet
// and start/stop button, the settings and remote control, the tools): each area fills its
// slot once at start-up. An empty slot gives what the window shows without that area: a
// page with only its title, no remote engines, no start failure to report.

#include "ApplicationLibrary/engine/EngineWindowContext.h"
#include "Library/core/AlertState.h"
#include "Library/storage/RemoteServer.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace kelvra {

class CommandClient;
class ExtensionEnvironments;
class ExtensionProfile;

struct EngineWindowSlots {
    using PageFactory = std::function<QWidget*(ExtensionEnvironments&, const EngineWindowContext&)>;

    // The pages of the detail column.
    PageFactory makeDashboard;
    PageFactory makeLogs;
    PageFactory makeTools;
    PageFactory makeSettings;
    // The content of the "Dashboard Items" sheet.
    std::function<QWidget*(ExtensionEnvironments&)> makeCardManagement;
    // The toolbar's start and stop control.
    std::function<QWidget*(ExtensionEnvironments&, bool showsRuntimeDuration)> makeStartStopButton;
    // After a requested start ended disconnected: the alert that explains it, or none.
    std::function<QCoro::Task<std::optional<AlertState>>(ExtensionProfile*)> startServiceReportingFailure;

    // Remote engines: the saved list (throws when it cannot be read), the current one's name
    // (none: this device), the way back to this device, the toolbar menu's entries and the
    // running time of the engine behind a client.
    std::function<QCoro::Task<QList<RemoteServer>>()> listRemoteServers;
    std::function<std::optional<QString>(ExtensionEnvironments&)> currentRemoteServer;
    std::function<void(ExtensionEnvironments&)> switchToLocalDevice;
    std::function<void(QMenu*, ExtensionEnvironments&, const QList<RemoteServer>& servers)> fillRemoteControlMenu;
    std::function<QWidget*(CommandClient*)> makeRemoteUptimeText;
    // Opens the editor of the server the engine windows control, in a sheet over the widget.
    std::function<void(QWidget*, ExtensionEnvironments&)> editCurrentRemoteServer;

    // The slots of this run; the areas fill them before the window opens.
    static EngineWindowSlots& shared();
};

} // namespace kelvra

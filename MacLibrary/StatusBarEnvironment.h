#pragma once
// What the tray item asks of the rest of the program; standard() binds it to the scene.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "Library/storage/KelvraTunnelState.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class ExtensionProfile;

// Whether the connect switch may connect now, or what the user must see first.
enum class StatusBarConnectReadiness { ready, disclosureNotAccepted, profileNotReady };

struct StatusBarEnvironment {
    // The tray's icon height in points (T); empty: the setting's 22.
    std::function<qreal()> thickness;
    // Makes the program regular and brings the main window up ("Open", "Regions…", a
    // connect without a ready profile).
    std::function<void()> openApp;
    // Ends the program ("Quit" always does).
    std::function<void()> quit;
    // The failure alert: "Error", the description, "Ok".
    std::function<void(const QString& description)> presentError;
    // Whether the system has a tray to show the item in; empty: ask Qt.
    std::function<bool()> trayAvailable;
    // The region line's region, and a watch that calls `changed` (while `context` lives)
    // whenever it may have changed.
    std::function<std::optional<KelvraRegionItem>()> selectedRegion;
    std::function<void(QObject* context, std::function<void()> changed)> watchRegion;
    // What the tunnel host applied: the region, or the other engine profile that runs.
    std::function<std::optional<KelvraAppliedTunnel>()> appliedTunnel;
    // Whether the switch may connect now: the VPN disclosure accepted, then a ready profile
    // (after a refresh of the regions when there is none).
    std::function<QCoro::Task<StatusBarConnectReadiness>()> prepareConnect;
    // Brings the main window forward with the VPN disclosure, whose acceptance goes on with
    // the connect the user asked for.
    std::function<void()> presentDisclosure;
    // Connects with the shell's connect preparation; throws its error.
    std::function<QCoro::Task<void>()> connect;
    // Stops the tunnel of the environments' profile; throws its error.
    std::function<QCoro::Task<void>(ExtensionProfile&)> stop;
    // The tray itself; false for tests that draw and drive the menu without one.
    bool useSystemTray = true;

    // The program's own: the scene's window and end, the region manager, the alert; the
    // disclosure is the home's (`presentDisclosure` shows it once the window is up).
    static StatusBarEnvironment standard(std::function<void()> presentDisclosure);
};

} // namespace kelvra

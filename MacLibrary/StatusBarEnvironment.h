#pragma once
// What the tray item asks of the rest of the program; standard() binds it to the scene.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace kelvra {

class ExtensionProfile;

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
    // The region line's region.
    std::function<std::optional<KelvraRegionItem>()> selectedRegion;
    // Whether the switch may connect now: a ready profile (after a refresh of the regions
    // when there is none) and the VPN disclosure accepted.
    std::function<QCoro::Task<bool>()> prepareConnect;
    // Connects with the shell's connect preparation; throws its error.
    std::function<QCoro::Task<void>()> connect;
    // Stops the tunnel of the environments' profile; throws its error.
    std::function<QCoro::Task<void>(ExtensionProfile&)> stop;
    // The tray itself; false for tests that draw and drive the menu without one.
    bool useSystemTray = true;

    // The program's own: the scene's window and end, the region manager, the alert.
    static StatusBarEnvironment standard();
};

} // namespace kelvra

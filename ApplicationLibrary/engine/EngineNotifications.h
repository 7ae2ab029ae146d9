#pragma once
// The application-wide notices of the engine screens, posted by whoever has something to say
// and heard by the engine window: a request for one settings page, a changed list or choice
// of remote engines, and the tunnel asking for the Wi-Fi state or the root helper. One
// instance per run, built by app/ (shared()); tests make their own. Main thread.

#include "ApplicationLibrary/engine/SettingsPage.h"

#include <QObject>

namespace kelvra {

class EngineNotifications : public QObject {
    Q_OBJECT

public:
    explicit EngineNotifications(QObject* parent = nullptr) : QObject(parent) {}

    static EngineNotifications& shared();

Q_SIGNALS:
    // Opens the settings page `page` (switching to the settings when another page shows).
    void navigateToSettingsPage(kelvra::SettingsPage page);
    // The saved list of remote engines changed.
    void remoteServersUpdated();
    // Another remote engine, or this device, became the current one.
    void currentRemoteServerChanged();
    // The tunnel needs the Wi-Fi network's name for a rule.
    void extensionRequiresWIFIState();
    // The tunnel needs the root helper for process rules.
    void extensionRequiresHelperService();
};

} // namespace kelvra

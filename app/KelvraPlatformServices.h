#pragma once
// What the scene and its windows stand on for one run, built before the scene and installed
// as each type's shared instance for as long as this object lives: the platform's
// instances (KelvraPlatformInstances), the terminal's debug log (switched on by
// KELVRA_TERMINAL_DEBUG), the set-up monitor, the engine window's notices, settings pages
// and page builder, and the saved remote servers.

#include "app/KelvraEngineWindowPages.h"
#include "GhosttyTerminal/TerminalDebugLog.h"
#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupMonitor.h"
#include "ApplicationLibrary/settings/SettingsPageTable.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/RemoteServerManager.h"
#include "Library/tunnel/KelvraPlatformInstances.h"

namespace kelvra {

class KelvraPlatformServices {
public:
    KelvraPlatformServices() { m_terminalLog.value.enableFromEnvironment(); }
    KelvraPlatformServices(const KelvraPlatformServices&) = delete;
    KelvraPlatformServices& operator=(const KelvraPlatformServices&) = delete;

    EngineNotifications& engineNotifications() { return m_engineNotifications.value; }
    RemoteServerManager& remoteServers() { return m_remoteServers.value; }
    SettingsPageTable& settingsPages() { return m_settingsPages; }
    EngineWindowPages& enginePages() { return m_enginePages; }

private:
    // The program made its secret store earlier in its start (KelvraProgramEntry).
    KelvraPlatformInstances m_platform { KelvraPlatformInstances::SecretsBuiltEarlier {} };
    SharedInstance<TerminalDebugLog>::Installed<> m_terminalLog;
    SharedInstance<KelvraSystemSetupMonitor>::Installed<> m_systemSetup { KelvraSystemSetupMonitor::Environment::standard() };
    SharedInstance<EngineNotifications>::Installed<> m_engineNotifications;
    SharedInstance<RemoteServerManager>::Installed<> m_remoteServers;
    SettingsPageTable m_settingsPages = SettingsPageTable::withOwnPages();
    KelvraEngineWindowPages m_enginePages { { m_remoteServers.value, m_engineNotifications.value, m_settingsPages } };
};

} // namespace kelvra

#pragma once
// Plugs remote control into the engine window at start-up: the "Remote Control" settings
// page, and the relays that tell the window of a changed list (the store's
// remoteServersUpdated) or a changed controlled engine.

namespace kelvra {

class EngineNotifications;
class ExtensionEnvironments;
class RemoteServerManager;
class SecretStore;
class SettingsPageTable;

namespace RemoteControlSetup {

// `secrets` holds this machine's remote-control secret, whose strength the page shows.
void install(ExtensionEnvironments& environments, RemoteServerManager& store, SecretStore& secrets, EngineNotifications& notifications,
    SettingsPageTable& pages);

} // namespace RemoteControlSetup
} // namespace kelvra

#pragma once
// Plugs remote control into the engine window at start-up: the "Remote Control" settings
// page, and the relays that tell the window of a changed list (the store's
// remoteServersUpdated) or a changed controlled engine.

namespace kelvra {

class EngineNotifications;
class ExtensionEnvironments;
class RemoteServerManager;
class SettingsPageTable;

namespace RemoteControlSetup {

void install(ExtensionEnvironments& environments, RemoteServerManager& store, EngineNotifications& notifications, SettingsPageTable& pages);

} // namespace RemoteControlSetup
} // namespace kelvra

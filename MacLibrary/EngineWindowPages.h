#pragma once
// Gives the engine window its pages from the areas that build them: the dashboard, logs,
// settings (with the remote-control page and the toolbar's remote menu) and tools. The
// program installs them once at start-up; benchmarks of the window install the same ones.

namespace kelvra {

class ExtensionEnvironments;
class RemoteServerManager;

namespace EngineWindowPages {

// The tools and settings pages reach TunnelControl::shared() when they are built.
void install(ExtensionEnvironments& environments, RemoteServerManager& remoteServers);

} // namespace EngineWindowPages
} // namespace kelvra

#pragma once
// The application object of our kit: the runtime callbacks, the settings every new surface
// starts from, and the surfaces it ticks. Wake-ups are coalesced: however many arrive
// before the next tick, the host is woken once.

#include "GhosttyTerminal/TerminalKitSettings.h"
#include "GhosttyTerminal/TerminalKitTypes.h"

#include <atomic>
#include <memory>
#include <vector>

namespace kelvra {

class TerminalVtermSurface;

class TerminalVtermApp final : public TerminalKitAppObject {
public:
    TerminalVtermApp(const TerminalKitRuntimeConfig& runtime, const TerminalKitSettings& settings);
    ~TerminalVtermApp() override;

    const TerminalKitRuntimeConfig& runtime() const { return m_runtime; }
    const TerminalKitSettings& settings() const { return m_settings; }
    void setSettings(const TerminalKitSettings& settings) { m_settings = settings; }
    int colorScheme() const { return m_colorScheme; }
    void setColorScheme(int scheme) { m_colorScheme = scheme; }

    void add(std::shared_ptr<TerminalVtermSurface> surface);
    void remove(TerminalVtermSurface* surface);

    // Feeds every surface what arrived for it. Main thread.
    void tick();
    // Asks the host for a tick; any thread.
    void wake();
    // Hands an action of `surface` to the host. Main thread.
    void performAction(TerminalVtermSurface* surface, const TerminalKitAction& action);

private:
    TerminalKitRuntimeConfig m_runtime;
    TerminalKitSettings m_settings;
    int m_colorScheme = 0;
    std::vector<std::shared_ptr<TerminalVtermSurface>> m_surfaces;
    std::atomic<bool> m_wakePending { false };
    // Lets a wake-up queued on the main thread see that the application is gone.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace kelvra

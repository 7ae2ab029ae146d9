#pragma once
// The engine room between one native terminal view and one kit surface: it asks the
// controller for the surface once the view is shown and has a size, keeps the kit's pixel
// size, scale, focus and visibility in step with the view, reads the grid back and reports
// changes to the in-memory session and the delegates, runs the ticks that let the kit
// process input and draw, and is the only one that frees a kit surface. Drawing is
// demand-driven: a tick runs only when one is owed, and a burst of requests in one turn of
// the event loop queues one tick. Main thread only; make it with `create()`.

#include "GhosttyTerminal/TerminalCallbackBridge.h"
#include "GhosttyTerminal/TerminalSurfaceOptions.h"
#include "GhosttyTerminal/TerminalViewportMetrics.h"

#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class TerminalController;
class TerminalSurface;

class TerminalSurfaceCoordinator : public std::enable_shared_from_this<TerminalSurfaceCoordinator> {
public:
    static std::shared_ptr<TerminalSurfaceCoordinator> create();
    ~TerminalSurfaceCoordinator();
    TerminalSurfaceCoordinator(const TerminalSurfaceCoordinator&) = delete;
    TerminalSurfaceCoordinator& operator=(const TerminalSurfaceCoordinator&) = delete;

    const TerminalDelegateReference& delegate() const { return m_delegate; }
    // Also gives the bridge the delegate, so kit actions reach it.
    void setDelegate(const TerminalDelegateReference& delegate);

    const std::shared_ptr<TerminalController>& controller() const { return m_controller; }
    // A different object (absent and present differ) rebuilds the surface.
    void setController(std::shared_ptr<TerminalController> controller);
    const TerminalSurfaceOptions& configuration() const { return m_configuration; }
    // Options that differ rebuild the surface.
    void setConfiguration(const TerminalSurfaceOptions& configuration);

    const std::shared_ptr<TerminalSurface>& surface() const { return m_surface; }
    const std::shared_ptr<TerminalCallbackBridge>& bridge() const { return m_bridge; }
    const std::optional<TerminalViewportMetrics>& lastMetrics() const { return m_lastMetrics; }

    // Hooks the view installs; the defaults keep a coordinator without a view from building
    // a surface.
    std::function<bool()> isAttached = [] { return false; };
    std::function<double()> scaleFactor = [] { return 2.0; };
    std::function<QSizeF()> viewSize = [] { return QSizeF(0, 0); };
    std::function<void(TerminalKitSurfaceConfig&)> platformSetup;
    std::function<void()> onMetricsUpdate;
    std::function<void()> onCellSizeDidChange;
    std::function<void()> onPostRender;

    bool isDisplayVisible() const { return m_isDisplayVisible; }
    bool isApplicationActive() const { return m_isApplicationActive; }
    bool isSurfaceFocused() const { return m_isSurfaceFocused; }
    bool pendingImmediateTick() const { return m_pendingImmediateTick; }
    void setPendingImmediateTick(bool pending) { m_pendingImmediateTick = pending; }
    double lastTickTimestamp() const { return m_lastTickTimestamp; }
    bool tickScheduled() const { return m_tickScheduled; }
    void setTickScheduled(bool scheduled) { m_tickScheduled = scheduled; }

    void setFocused(bool focused);
    void rebuildSurface(const std::shared_ptr<TerminalController>& previousController = nullptr);
    void synchronizeMetrics();
    void setDisplayVisible(bool visible);
    void scheduleTick();
    // `now`: the system's uptime in seconds.
    void tick(double now);
    void tearDownSurface(const std::shared_ptr<TerminalController>& controller);
    void cellSizeDidChange(quint32 width, quint32 height);
    void requestImmediateTick();
    // Called by the controller right before the kit makes the surface.
    void prepareSurfaceConfig(TerminalKitSurfaceConfig& config, double scale);

    static double uptimeSeconds();

private:
    TerminalSurfaceCoordinator();
    void sendVisibility();
    TerminalKitSurface handle() const;

    TerminalDelegateReference m_delegate;
    std::shared_ptr<TerminalController> m_controller;
    TerminalSurfaceOptions m_configuration;
    std::shared_ptr<TerminalSurface> m_surface;
    std::shared_ptr<TerminalCallbackBridge> m_bridge;
    std::optional<TerminalViewportMetrics> m_lastMetrics;
    bool m_isDisplayVisible = true;
    bool m_isApplicationActive = true;
    bool m_isSurfaceFocused = false;
    bool m_pendingImmediateTick = true;
    double m_lastTickTimestamp = 0;
    bool m_tickScheduled = false;
};

} // namespace kelvra

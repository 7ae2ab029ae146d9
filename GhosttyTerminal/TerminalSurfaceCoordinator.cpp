/*
 * A new controller or new options lead to rebuildSurface, which tears the old surface down, asks
 * the controller for another, wires the wakeup hooks, reports the attachment, syncs the metrics
 * and queues a tick. Ticks pass two gates: scheduleTick posts nothing while m_tickScheduled is
 * set, and tick goes on only if m_pendingImmediateTick is set or none has run since the last
 * tear-down. Kit calls can re-enter these methods, so the tear-down empties m_surface before it
 * calls the kit, and tick reads the handle again between its calls.
 */
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"

#include "GhosttyTerminal/TerminalController.h"
#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"
#include "GhosttyTerminal/TerminalKit.h"
#include "GhosttyTerminal/TerminalMainThread.h"
#include "GhosttyTerminal/TerminalSurface.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>

namespace kelvra {

namespace {

void logLifecycle(const QString& message)
{
    TerminalDebugLog::log(TerminalDebugCategory::lifecycle, [&] { return message; });
}

void logMetrics(const QString& message)
{
    TerminalDebugLog::log(TerminalDebugCategory::metrics, [&] { return message; });
}

void logRender(const char* message)
{
    TerminalDebugLog::log(TerminalDebugCategory::render, [&] { return QString::fromLatin1(message); });
}

QString sizeText(double width, double height)
{
    return TerminalDebugText::fixed(width) + QLatin1Char('x') + TerminalDebugText::fixed(height);
}

QString metricsText(const TerminalGridMetrics& grid)
{
    return TerminalDebugText::metricsText(grid.columns, grid.rows, grid.widthPixels, grid.heightPixels,
        grid.cellWidthPixels, grid.cellHeightPixels);
}

// floor(points × scale) as a pixel count; absent when it is no valid unsigned 32-bit size.
std::optional<quint32> pixelCount(double points, double scale)
{
    // Rounds down, so a partial pixel is dropped: 800.5 points at scale 1.5 are 1200.75, which
    // gives 1200.
    const double pixels = std::floor(points * scale);
    // The range is checked before the cast, because converting a double that does not fit quint32
    // is undefined. Half a point at scale 1 floors to 0 and is refused too.
    if (!std::isfinite(pixels) || pixels < 1 || pixels >= 4294967296.0) {
        return std::nullopt;
    }
    return quint32(pixels);
}

QString pixelText(double points, double scale)
{
    const double pixels = std::floor(points * scale);
    // Format 'f' without decimals writes large sizes in full instead of with an exponent; infinity
    // and NaN take the plain form.
    return std::isfinite(pixels) ? QString::number(pixels, 'f', 0) : QString::number(pixels);
}

} // namespace

std::shared_ptr<TerminalSurfaceCoordinator> TerminalSurfaceCoordinator::create()
{
    std::shared_ptr<TerminalSurfaceCoordinator> coordinator(new TerminalSurfaceCoordinator);
    // The coordinator owns the bridge, so a strong pointer in the bridge's hooks would form a
    // cycle and keep both alive. The hooks are set here because a weak pointer needs the finished
    // shared_ptr, which the constructor does not have yet.
    const std::weak_ptr<TerminalSurfaceCoordinator> weak = coordinator;
    coordinator->m_bridge->onCellSizeChange = [weak](quint32 width, quint32 height) {
        if (const auto held = weak.lock()) {
            held->cellSizeDidChange(width, height);
        }
    };
    coordinator->m_bridge->onRenderRequest = [weak] {
        if (const auto held = weak.lock()) {
            held->requestImmediateTick();
        }
    };
    return coordinator;
}

TerminalSurfaceCoordinator::TerminalSurfaceCoordinator()
    : m_bridge(std::make_shared<TerminalCallbackBridge>())
{
}

TerminalSurfaceCoordinator::~TerminalSurfaceCoordinator()
{
    // By now the weak pointers in the hooks no longer lock, so a callback that arrives through
    // them during this tear-down does nothing.
    tearDownSurface(m_controller);
}

double TerminalSurfaceCoordinator::uptimeSeconds()
{
    // The steady clock does not jump when the wall clock is set.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TerminalKitSurface TerminalSurfaceCoordinator::handle() const
{
    return m_surface ? m_surface->surface() : nullptr;
}

void TerminalSurfaceCoordinator::setDelegate(const TerminalDelegateReference& delegate)
{
    m_delegate = delegate;
    m_bridge->delegate = delegate;
}

void TerminalSurfaceCoordinator::setController(std::shared_ptr<TerminalController> controller)
{
    if (controller == m_controller) {
        return;
    }
    // The old controller is kept until the rebuild is over, because the existing surface came from
    // it: its hooks must be cleared and its bridge released, not those of the new one.
    std::shared_ptr<TerminalController> previous = std::exchange(m_controller, std::move(controller));
    rebuildSurface(previous);
}

void TerminalSurfaceCoordinator::setConfiguration(const TerminalSurfaceOptions& configuration)
{
    if (configuration == m_configuration) {
        return;
    }
    m_configuration = configuration;
    rebuildSurface();
}

void TerminalSurfaceCoordinator::rebuildSurface(const std::shared_ptr<TerminalController>& previousController)
{
    TerminalMainThread::check("rebuildSurface");
    // Comes before the checks below, so a rebuild that is skipped or fails leaves the view without
    // a surface rather than with an outdated one.
    tearDownSurface(previousController ? previousController : m_controller);
    if (!m_controller) {
        logLifecycle(QStringLiteral("surface rebuild skipped: missing controller"));
        return;
    }
    if (!isAttached()) {
        logLifecycle(QStringLiteral("surface rebuild skipped: view detached"));
        return;
    }
    const QSizeF size = viewSize();
    // Written as a negated test so that a NaN width or height is refused as well.
    if (!(size.width() > 0 && size.height() > 0)) {
        logLifecycle(QLatin1String("surface rebuild skipped: invalid view size=") + sizeText(size.width(), size.height()));
        return;
    }
    const double scale = scaleFactor();
    logLifecycle(QLatin1String("surface rebuild scale=") + TerminalDebugText::fixed(scale) + QLatin1Char(' ')
        + TerminalDebugText::optionsText(m_configuration.backend.isInMemory(), m_configuration.fontSize,
            m_configuration.workingDirectory, m_configuration.context == TerminalSurfaceContext::split));
    TerminalKitSurface created = m_controller->makeSurface(m_bridge, m_configuration, *this, scale);
    if (!created) {
        logLifecycle(QStringLiteral("surface rebuild failed"));
        return;
    }
    m_bridge->rawSurface = created;
    m_surface = std::make_shared<TerminalSurface>(m_controller->kit(), created);
    // Has to follow the creation of m_surface, since it finds the handle there; it gives the new
    // surface the current visibility at once.
    sendVisibility();

    const std::weak_ptr<TerminalSurfaceCoordinator> weak = weak_from_this();
    // Read at each wakeup, so a later change of visibility or attachment counts without setting
    // the hook again.
    m_controller->shouldProcessWakeup = [weak] {
        const auto held = weak.lock();
        return held && held->m_isDisplayVisible && held->m_isApplicationActive && held->isAttached();
    };
    m_controller->onWakeup = [weak] {
        if (const auto held = weak.lock()) {
            held->requestImmediateTick();
        }
    };
    logLifecycle(QStringLiteral("surface rebuild succeeded"));
    if (auto* lifecycle = m_delegate.as<TerminalSurfaceLifecycleDelegate>()) {
        // The delegate hears of the surface before the metrics are synced, so the first grid size
        // reaches it after the attachment.
        lifecycle->terminalSurfaceDidAttach(m_surface);
    }
    synchronizeMetrics();
    m_pendingImmediateTick = true;
    scheduleTick();
}

void TerminalSurfaceCoordinator::tearDownSurface(const std::shared_ptr<TerminalController>& controller)
{
    logLifecycle(QStringLiteral("tear down surface"));
    // This does not take back a call already posted; it only lets the next scheduleTick post a new
    // one. The older call still runs and is sorted out by the checks in tick.
    m_tickScheduled = false;
    // Must run while m_surface is still set, because handle() reads it and the session needs our
    // handle to tell it from another surface's.
    if (const auto& session = m_configuration.backend.session) {
        // Another surface may already serve the same session; only our own is detached.
        session->detachSurface(handle());
    }
    // The hooks go before the surface does, so a wakeup during the freeing does not reach the
    // coordinator through them.
    if (controller) {
        controller->onWakeup = nullptr;
        controller->shouldProcessWakeup = nullptr;
    }
    m_bridge->rawSurface = nullptr;
    // Emptying the member first makes handle() null for a callback that re-enters while the kit
    // frees the surface; the local pointer keeps the object alive until the end.
    const std::shared_ptr<TerminalSurface> existing = std::exchange(m_surface, nullptr);
    if (existing) {
        if (TerminalKitSurface live = existing->surface()) {
            logLifecycle(QStringLiteral("surface focus=false"));
            existing->kit().surfaceSetFocus(live, false);
            logLifecycle(QStringLiteral("surface free"));
            // Other holders may still have the TerminalSurface, so taking the handle out of it is
            // what tells them that it is gone.
            existing->kit().surfaceFree(existing->takeForFree());
        }
    }
    // Without this, a new surface with the same grid and scale would count as unchanged, and the
    // session and delegate would not get its size.
    m_lastMetrics.reset();
    m_pendingImmediateTick = true;
    m_lastTickTimestamp = 0;
    if (controller) {
        controller->releaseBridge(m_bridge);
    }
    // Reported only if there was a surface, and after it was freed: a delegate must not use the
    // old handle here.
    if (existing) {
        if (auto* lifecycle = m_delegate.as<TerminalSurfaceLifecycleDelegate>()) {
            lifecycle->terminalSurfaceWillDetach();
        }
    }
}

void TerminalSurfaceCoordinator::synchronizeMetrics()
{
    if (!m_surface) {
        logMetrics(QStringLiteral("synchronizeMetrics skipped: missing surface"));
        return;
    }
    const double scale = scaleFactor();
    const QSizeF size = viewSize();
    if (!(size.width() > 0 && size.height() > 0)) {
        logMetrics(QLatin1String("synchronizeMetrics skipped: invalid view size=") + sizeText(size.width(), size.height()));
        return;
    }
    const std::optional<quint32> widthPixels = pixelCount(size.width(), scale);
    const std::optional<quint32> heightPixels = pixelCount(size.height(), scale);
    if (!widthPixels || !heightPixels) {
        logMetrics(QLatin1String("synchronizeMetrics skipped: invalid pixel size=") + pixelText(size.width(), scale)
            + QLatin1Char('x') + pixelText(size.height(), scale));
        return;
    }
    logMetrics(QLatin1String("sync view=") + sizeText(size.width(), size.height()) + QLatin1String(" scale=")
        + TerminalDebugText::fixed(scale) + QStringLiteral(" pixels=%1x%2").arg(*widthPixels).arg(*heightPixels));

    TerminalKit& kit = m_surface->kit();
    const TerminalKitSurface live = handle();
    std::optional<TerminalGridMetrics> grid;
    if (live) {
        logMetrics(QLatin1String("surface contentScale x=") + TerminalDebugText::fixed(scale) + QLatin1String(" y=")
            + TerminalDebugText::fixed(scale));
        // The scale and the size are both set before the grid is read back, so the columns and
        // rows reflect the two of them.
        kit.surfaceSetContentScale(live, scale, scale);
        logMetrics(QStringLiteral("surface setSize %1x%2").arg(*widthPixels).arg(*heightPixels));
        kit.surfaceSetSize(live, *widthPixels, *heightPixels);
        grid = kit.surfaceSize(live);
        logMetrics(QLatin1String("surface size ") + metricsText(*grid));
    } else {
        logMetrics(QStringLiteral("surface contentScale ignored: missing surface"));
        logMetrics(QStringLiteral("surface setSize ignored: missing surface"));
        logMetrics(QStringLiteral("surface size query ignored: missing surface"));
    }

    // An empty grid is not stored or reported, so the last good metrics stay in place for the next
    // comparison.
    if (!grid || grid->columns == 0 || grid->rows == 0) {
        logMetrics(QStringLiteral("sync missing grid metrics after resize"));
    } else if (const TerminalViewportMetrics current { *grid, scale }; m_lastMetrics == current) {
        // Grid and scale both match the last report, so the session and delegates are not told
        // again.
        logMetrics(QLatin1String("sync unchanged ") + metricsText(*grid) + QLatin1String(" scale=") + TerminalDebugText::fixed(scale));
    } else {
        // Stored before anyone is told, so a session or delegate that calls back into this method
        // with the same sizes ends in the unchanged branch instead of looping.
        m_lastMetrics = current;
        logMetrics(QLatin1String("sync updated ") + metricsText(*grid) + QLatin1String(" scale=") + TerminalDebugText::fixed(scale));
        if (const auto& session = m_configuration.backend.session) {
            logMetrics(QLatin1String("in-memory viewport update ") + metricsText(*grid));
            session->resize(*grid);
        }
        // A delegate that takes the full grid gets only that call; the one with columns and rows
        // is for delegates without it.
        if (auto* gridDelegate = m_delegate.as<TerminalSurfaceGridResizeDelegate>()) {
            gridDelegate->terminalSurfaceDidResizeGrid(*grid);
        } else if (auto* resizeDelegate = m_delegate.as<TerminalSurfaceResizeDelegate>()) {
            resizeDelegate->terminalSurfaceDidResize(grid->columns, grid->rows);
        }
    }
    // Runs after an unchanged or missing grid too, but not after the early returns above.
    if (onMetricsUpdate) {
        onMetricsUpdate();
    }
}

void TerminalSurfaceCoordinator::setFocused(bool focused)
{
    m_isSurfaceFocused = focused;
    // The tick is posted, not run here, so it comes after the focus call below has reached the
    // kit.
    m_pendingImmediateTick = true;
    scheduleTick();
    logLifecycle(QLatin1String("focus=") + TerminalDebugText::boolText(focused));
    if (const TerminalKitSurface live = handle()) {
        logLifecycle(QLatin1String("surface focus=") + TerminalDebugText::boolText(focused));
        m_surface->kit().surfaceSetFocus(live, focused);
    }
    if (auto* focusDelegate = m_delegate.as<TerminalSurfaceFocusDelegate>()) {
        focusDelegate->terminalSurfaceDidChangeFocus(focused);
    }
}

void TerminalSurfaceCoordinator::sendVisibility()
{
    const TerminalKitSurface live = handle();
    if (!live) {
        return;
    }
    // Both must hold: a shown view in an inactive application counts as hidden for the kit.
    const bool visible = m_isDisplayVisible && m_isApplicationActive;
    logLifecycle(QLatin1String("surface occlusion visible=") + TerminalDebugText::boolText(visible));
    m_surface->kit().surfaceSetOcclusion(live, visible);
}

void TerminalSurfaceCoordinator::setDisplayVisible(bool visible)
{
    // Repeating the same value sends the visibility to the kit again but makes no tick owed.
    if (visible == m_isDisplayVisible) {
        sendVisibility();
        return;
    }
    m_isDisplayVisible = visible;
    sendVisibility();
    if (!visible) {
        m_tickScheduled = false;
        return;
    }
    if (m_isApplicationActive && isAttached()) {
        m_pendingImmediateTick = true;
        scheduleTick();
    } else {
        m_tickScheduled = false;
    }
}

void TerminalSurfaceCoordinator::scheduleTick()
{
    // Nothing is posted for a view that cannot draw, but m_pendingImmediateTick is left alone, so
    // the tick stays owed.
    if (!(m_isDisplayVisible && m_isApplicationActive && isAttached())) {
        m_tickScheduled = false;
        return;
    }
    if (m_tickScheduled) {
        return;
    }
    m_tickScheduled = true;
    logLifecycle(QStringLiteral("tick scheduled"));
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // The queued call holds the coordinator weakly, so one destroyed in the meantime is simply
        // passed over.
        QMetaObject::invokeMethod(
            app,
            [weak = weak_from_this()] {
                if (const auto held = weak.lock()) {
                    // Cleared before the tick, so a request made while it runs can post the next
                    // one.
                    held->m_tickScheduled = false;
                    held->tick(uptimeSeconds());
                }
            },
            Qt::QueuedConnection);
    }
}

void TerminalSurfaceCoordinator::tick(double now)
{
    if (!(m_isDisplayVisible && m_isApplicationActive) || !isAttached()) {
        return;
    }
    // After a tear-down and rebuild two calls may be queued. The first clears the owed flag and
    // stores a nonzero time, so the second ends here unless another tick became owed.
    if (!m_pendingImmediateTick && m_lastTickTimestamp != 0) {
        return;
    }
    // Cleared before the controller and kit run, so a request they make stays owed for the next
    // tick and is not wiped out by this one.
    m_pendingImmediateTick = false;
    m_lastTickTimestamp = now;
    logRender("tick");
    if (m_controller) {
        m_controller->tick();
    }
    // Asked only after the controller's tick, which may have replaced or removed the surface.
    if (handle()) {
        logRender("surface refresh");
        m_surface->kit().surfaceRefresh(handle());
        // The refresh may have run a callback that tore the surface down.
        if (handle()) {
            logRender("surface draw");
            m_surface->kit().surfaceDraw(handle());
        }
    }
    if (onPostRender) {
        onPostRender();
    }
}

void TerminalSurfaceCoordinator::cellSizeDidChange(quint32 width, quint32 height)
{
    logMetrics(QStringLiteral("cell size changed width=%1 height=%2").arg(width).arg(height));
    // New cells change the grid even at the same pixel size: 1200 pixels hold at most 120 columns
    // of 10 pixels, but 100 of 12.
    synchronizeMetrics();
    m_pendingImmediateTick = true;
    scheduleTick();
    if (onCellSizeDidChange) {
        onCellSizeDidChange();
    }
}

void TerminalSurfaceCoordinator::requestImmediateTick()
{
    m_pendingImmediateTick = true;
    scheduleTick();
}

void TerminalSurfaceCoordinator::prepareSurfaceConfig(TerminalKitSurfaceConfig& config, double scale)
{
    if (platformSetup) {
        platformSetup(config);
    }
    // Set last, so it overrides any scale the platform hook wrote.
    config.scale_factor = scale;
}

} // namespace kelvra

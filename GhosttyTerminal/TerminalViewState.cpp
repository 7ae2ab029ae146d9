/*
 * Passes what a terminal surface reports on to the observers of one view, and what the view is
 * asked to change down to the controller or the surface. Title, grid, focus and bell reports go
 * through publishValue, which is given the announcing signal, the member, the new value and the
 * member's own signal. Notifications, working directory and finished commands are handed to the
 * activity object instead. Theme and configuration changes belong to the controller, which gets a
 * callback that emits objectWillChange.
 */
#include "GhosttyTerminal/TerminalViewState.h"

#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalPublishedValue.h"
#include "GhosttyTerminal/TerminalSurface.h"

namespace kelvra {

TerminalViewState::TerminalViewState(TerminalController::ConfigSource source, TerminalTheme theme,
    TerminalConfiguration configuration, TerminalKit& kit, QObject* parent)
    : QObject(parent)
    , m_controller(std::make_shared<TerminalController>(std::move(source), std::move(theme), std::move(configuration), kit))
{
    // Signal chained to signal: an observer of objectWillChange also hears of activity changes
    // without knowing the activity object.
    connect(&m_activity, &TerminalSurfaceActivity::willChange, this, &TerminalViewState::objectWillChange);
}

// Takes a controller that others may hold too. It must not be null, since theme(), updateTheme()
// and the like dereference it unchecked.
TerminalViewState::TerminalViewState(std::shared_ptr<TerminalController> controller, QObject* parent)
    : QObject(parent)
    , m_controller(std::move(controller))
{
    connect(&m_activity, &TerminalSurfaceActivity::willChange, this, &TerminalViewState::objectWillChange);
}

TerminalViewState::TerminalViewState(QObject* parent)
    : TerminalViewState(TerminalController::ConfigSource::none(), TerminalTheme::defaultTheme(), {},
          TerminalController::defaultKit(), parent)
{
}

std::unique_ptr<TerminalViewState> TerminalViewState::withConfigFile(const std::optional<QString>& path)
{
    return std::make_unique<TerminalViewState>(
        path ? TerminalController::ConfigSource::file(*path) : TerminalController::ConfigSource::none(),
        TerminalTheme::defaultTheme(), TerminalConfiguration {});
}

void TerminalViewState::setConfiguration(const TerminalSurfaceOptions& configuration)
{
    // A directly connected slot still reads the old options here and the new ones on
    // configurationChanged.
    Q_EMIT objectWillChange();
    m_configuration = configuration;
    Q_EMIT configurationChanged();
}

void TerminalViewState::updateColorScheme(TerminalColorScheme scheme)
{
    // A scheme already in effect ends here, so observers get no objectWillChange for it.
    if (m_controller->effectiveColorScheme() == scheme) {
        return;
    }
    m_controller->updateColorScheme(scheme, [this] { Q_EMIT objectWillChange(); });
}

bool TerminalViewState::updateTheme(const TerminalTheme& theme)
{
    return m_controller->updateTheme(theme, [this] { Q_EMIT objectWillChange(); });
}

bool TerminalViewState::updateConfiguration(const TerminalConfiguration& configuration)
{
    return m_controller->updateConfiguration(configuration, [this] { Q_EMIT objectWillChange(); });
}

bool TerminalViewState::sendText(const QString& text)
{
    // The lock holds a strong reference until the return, so the surface cannot be destroyed in
    // the middle of the send.
    const std::shared_ptr<TerminalSurface> attached = m_surface.lock();
    if (!attached) {
        TerminalDebugLog::log(TerminalDebugCategory::input, [] { return QStringLiteral("view state send ignored: missing surface"); });
        return false;
    }
    return attached->sendText(text);
}

void TerminalViewState::terminalSurfaceDidChangeTitle(const QString& title)
{
    publishValue(this, &TerminalViewState::objectWillChange, m_title, title, &TerminalViewState::titleChanged);
}

void TerminalViewState::terminalSurfaceDidResizeGrid(const TerminalGridMetrics& metrics)
{
    publishValue(this, &TerminalViewState::objectWillChange, m_surfaceSize, std::optional(metrics), &TerminalViewState::surfaceSizeChanged);
}

void TerminalViewState::terminalSurfaceDidChangeFocus(bool focused)
{
    publishValue(this, &TerminalViewState::objectWillChange, m_isFocused, focused, &TerminalViewState::isFocusedChanged);
}

void TerminalViewState::terminalSurfaceDidClose(bool processAlive)
{
    // Calling an empty std::function throws, so a host that set no handler is skipped.
    if (onClose) {
        onClose(processAlive);
    }
}

void TerminalViewState::terminalSurfaceDidRingBell()
{
    // The count goes out before the activity is told, so a slot run directly from bellCountChanged
    // sees the new count but an activity not yet updated for this bell.
    publishValue(this, &TerminalViewState::objectWillChange, m_bellCount, m_bellCount + 1, &TerminalViewState::bellCountChanged);
    m_activity.bellRang();
}

void TerminalViewState::terminalSurfaceDidRequestNotification(const QString& title, const QString& body)
{
    m_activity.notificationRequested(title, body);
}

void TerminalViewState::terminalSurfaceDidChangeWorkingDirectory(const QString& path)
{
    m_activity.workingDirectoryChangedTo(path);
}

void TerminalViewState::terminalSurfaceCommandDidFinish(std::optional<qint64> exitCode, quint64 durationNanos)
{
    m_activity.commandFinished(exitCode, durationNanos);
}

void TerminalViewState::terminalSurfaceDidAttach(const std::shared_ptr<TerminalSurface>& surface)
{
    m_surface = surface;
}

void TerminalViewState::terminalSurfaceWillDetach()
{
    // Only the reference goes; title, grid size, focus and bell count keep their last values.
    m_surface.reset();
}

} // namespace kelvra

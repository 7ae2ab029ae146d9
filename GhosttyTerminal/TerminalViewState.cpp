#include "GhosttyTerminal/TerminalViewState.h"

#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalSurface.h"

namespace kelvra {

TerminalViewState::TerminalViewState(TerminalController::ConfigSource source, TerminalTheme theme,
    TerminalConfiguration configuration, TerminalKit& kit, QObject* parent)
    : QObject(parent)
    , m_controller(std::make_shared<TerminalController>(std::move(source), std::move(theme), std::move(configuration), kit))
{
}

TerminalViewState::TerminalViewState(std::shared_ptr<TerminalController> controller, QObject* parent)
    : QObject(parent)
    , m_controller(std::move(controller))
{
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
    Q_EMIT objectWillChange();
    m_configuration = configuration;
    Q_EMIT configurationChanged();
}

void TerminalViewState::updateColorScheme(TerminalColorScheme scheme)
{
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
    const std::shared_ptr<TerminalSurface> attached = m_surface.lock();
    if (!attached) {
        TerminalDebugLog::log(TerminalDebugCategory::input, [] { return QStringLiteral("view state send ignored: missing surface"); });
        return false;
    }
    return attached->sendText(text);
}

void TerminalViewState::terminalSurfaceDidChangeTitle(const QString& title)
{
    publish(m_title, title, &TerminalViewState::titleChanged);
}

void TerminalViewState::terminalSurfaceDidResizeGrid(const TerminalGridMetrics& metrics)
{
    publish(m_surfaceSize, std::optional(metrics), &TerminalViewState::surfaceSizeChanged);
}

void TerminalViewState::terminalSurfaceDidChangeFocus(bool focused)
{
    publish(m_isFocused, focused, &TerminalViewState::isFocusedChanged);
}

void TerminalViewState::terminalSurfaceDidClose(bool processAlive)
{
    if (onClose) {
        onClose(processAlive);
    }
}

void TerminalViewState::terminalSurfaceDidRingBell()
{
    publish(m_bellCount, m_bellCount + 1, &TerminalViewState::bellCountChanged);
    publish(m_lastBellAt, std::optional(QDateTime::currentDateTime()), &TerminalViewState::lastBellAtChanged);
}

void TerminalViewState::terminalSurfaceDidRequestNotification(const QString& title, const QString& body)
{
    publish(m_lastDesktopNotificationTitle, std::optional(title), &TerminalViewState::lastDesktopNotificationTitleChanged);
    publish(m_lastDesktopNotificationBody, std::optional(body), &TerminalViewState::lastDesktopNotificationBodyChanged);
    publish(m_lastDesktopNotificationAt, std::optional(QDateTime::currentDateTime()),
        &TerminalViewState::lastDesktopNotificationAtChanged);
}

void TerminalViewState::terminalSurfaceDidChangeWorkingDirectory(const QString& path)
{
    publish(m_workingDirectory, std::optional(path), &TerminalViewState::workingDirectoryChanged);
}

void TerminalViewState::terminalSurfaceCommandDidFinish(std::optional<qint64> exitCode, quint64 durationNanos)
{
    publish(m_lastCommandExitCode, exitCode, &TerminalViewState::lastCommandExitCodeChanged);
    publish(m_lastCommandDurationNanos, std::optional(durationNanos), &TerminalViewState::lastCommandDurationNanosChanged);
}

void TerminalViewState::terminalSurfaceDidAttach(const std::shared_ptr<TerminalSurface>& surface)
{
    m_surface = surface;
}

void TerminalViewState::terminalSurfaceWillDetach()
{
    m_surface.reset();
}

} // namespace kelvra

#include "GhosttyTerminal/TerminalSurfaceActivity.h"

namespace kelvra {

void TerminalSurfaceActivity::bellRang()
{
    publish(m_lastBellAt, std::optional(QDateTime::currentDateTime()), &TerminalSurfaceActivity::lastBellAtChanged);
}

void TerminalSurfaceActivity::notificationRequested(const QString& title, const QString& body)
{
    publish(m_lastDesktopNotificationTitle, std::optional(title), &TerminalSurfaceActivity::lastDesktopNotificationTitleChanged);
    publish(m_lastDesktopNotificationBody, std::optional(body), &TerminalSurfaceActivity::lastDesktopNotificationBodyChanged);
    publish(m_lastDesktopNotificationAt, std::optional(QDateTime::currentDateTime()),
        &TerminalSurfaceActivity::lastDesktopNotificationAtChanged);
}

void TerminalSurfaceActivity::workingDirectoryChangedTo(const QString& path)
{
    publish(m_workingDirectory, std::optional(path), &TerminalSurfaceActivity::workingDirectoryChanged);
}

void TerminalSurfaceActivity::commandFinished(std::optional<qint64> exitCode, quint64 durationNanos)
{
    publish(m_lastCommandExitCode, exitCode, &TerminalSurfaceActivity::lastCommandExitCodeChanged);
    publish(m_lastCommandDurationNanos, std::optional(durationNanos), &TerminalSurfaceActivity::lastCommandDurationNanosChanged);
}

} // namespace kelvra

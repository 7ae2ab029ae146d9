/*
 * Turns a surface report into published values, each sent through publishValue with its own member
 * and changed signal, so a watcher can follow a single value. The times come from the local clock
 * at the moment of the call.
 */
#include "GhosttyTerminal/TerminalSurfaceActivity.h"

#include "GhosttyTerminal/TerminalPublishedValue.h"

namespace kelvra {

void TerminalSurfaceActivity::bellRang()
{
    publishValue(this, &TerminalSurfaceActivity::willChange, m_lastBellAt, std::optional(QDateTime::currentDateTime()), &TerminalSurfaceActivity::lastBellAtChanged);
}

void TerminalSurfaceActivity::notificationRequested(const QString& title, const QString& body)
{
    // Title, body and time go out one by one, so a direct listener to the title's signal still
    // reads the previous body and time.
    publishValue(this, &TerminalSurfaceActivity::willChange, m_lastDesktopNotificationTitle, std::optional(title), &TerminalSurfaceActivity::lastDesktopNotificationTitleChanged);
    publishValue(this, &TerminalSurfaceActivity::willChange, m_lastDesktopNotificationBody, std::optional(body), &TerminalSurfaceActivity::lastDesktopNotificationBodyChanged);
    publishValue(this, &TerminalSurfaceActivity::willChange, m_lastDesktopNotificationAt, std::optional(QDateTime::currentDateTime()),
        &TerminalSurfaceActivity::lastDesktopNotificationAtChanged);
}

void TerminalSurfaceActivity::workingDirectoryChangedTo(const QString& path)
{
    publishValue(this, &TerminalSurfaceActivity::willChange, m_workingDirectory, std::optional(path), &TerminalSurfaceActivity::workingDirectoryChanged);
}

void TerminalSurfaceActivity::commandFinished(std::optional<qint64> exitCode, quint64 durationNanos)
{
    // Passed on as it came: a command reported without an exit code clears the previous one.
    publishValue(this, &TerminalSurfaceActivity::willChange, m_lastCommandExitCode, exitCode, &TerminalSurfaceActivity::lastCommandExitCodeChanged);
    publishValue(this, &TerminalSurfaceActivity::willChange, m_lastCommandDurationNanos, std::optional(durationNanos), &TerminalSurfaceActivity::lastCommandDurationNanosChanged);
}

} // namespace kelvra

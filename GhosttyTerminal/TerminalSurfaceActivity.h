#pragma once
// The last reports of one terminal's surface that its view state publishes: the last bell's
// time, the last desktop notification, the working directory and the last finished command.
// `willChange` is sent before every write, also when the value does not change; each value
// then signals the value written. Main thread only.

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace kelvra {

class TerminalSurfaceActivity : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    const std::optional<QDateTime>& lastBellAt() const { return m_lastBellAt; }
    const std::optional<QString>& lastDesktopNotificationTitle() const { return m_lastDesktopNotificationTitle; }
    const std::optional<QString>& lastDesktopNotificationBody() const { return m_lastDesktopNotificationBody; }
    const std::optional<QDateTime>& lastDesktopNotificationAt() const { return m_lastDesktopNotificationAt; }
    const std::optional<QString>& workingDirectory() const { return m_workingDirectory; }
    const std::optional<qint64>& lastCommandExitCode() const { return m_lastCommandExitCode; }
    const std::optional<quint64>& lastCommandDurationNanos() const { return m_lastCommandDurationNanos; }

    void bellRang();
    void notificationRequested(const QString& title, const QString& body);
    void workingDirectoryChangedTo(const QString& path);
    void commandFinished(std::optional<qint64> exitCode, quint64 durationNanos);

Q_SIGNALS:
    void willChange();
    void lastBellAtChanged(const std::optional<QDateTime>& at);
    void lastDesktopNotificationTitleChanged(const std::optional<QString>& title);
    void lastDesktopNotificationBodyChanged(const std::optional<QString>& body);
    void lastDesktopNotificationAtChanged(const std::optional<QDateTime>& at);
    void workingDirectoryChanged(const std::optional<QString>& path);
    void lastCommandExitCodeChanged(const std::optional<qint64>& exitCode);
    void lastCommandDurationNanosChanged(const std::optional<quint64>& duration);

private:
    std::optional<QDateTime> m_lastBellAt;
    std::optional<QString> m_lastDesktopNotificationTitle;
    std::optional<QString> m_lastDesktopNotificationBody;
    std::optional<QDateTime> m_lastDesktopNotificationAt;
    std::optional<QString> m_workingDirectory;
    std::optional<qint64> m_lastCommandExitCode;
    std::optional<quint64> m_lastCommandDurationNanos;
};

} // namespace kelvra

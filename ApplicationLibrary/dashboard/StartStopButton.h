#pragma once
// The toolbar's start and stop control of the local tunnel: a play icon while the service
// is off, a stop icon while it is on, and while connected the time since the connection,
// ticking every second. A start that falls back to disconnected starts once more through
// startServiceReportingFailure, which explains a missing permission. A stop pressed while
// a start is under way ends that start's watch, so the fall to disconnected starts nothing.
// With no tunnel configuration loaded it is a disabled "Start"; with no engine profile the
// whole control is disabled.

#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelStatus.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace kelvra {

class BaseViewModel;
class ExtensionEnvironments;

class StartStopButton : public QWidget {
    Q_OBJECT

public:
    // `showsRuntimeDuration` is kept for callers; the runtime label shows whenever connected.
    StartStopButton(ExtensionEnvironments& environments, bool showsRuntimeDuration, QWidget* parent = nullptr);

    // "m:ss" under an hour, then "h:mm:ss"; none for a negative or unknown interval.
    static std::optional<QString> runtimeText(double elapsedSeconds);

    QToolButton* button() const { return m_button; }
    QLabel* runtimeLabel() const { return m_runtime; }
    BaseViewModel* alerts() const { return m_alerts; }
    bool isStarting() const { return m_isStarting; }
    bool showsRuntimeDuration() const { return m_showsRuntimeDuration; }

    // What a press does.
    QCoro::Task<void> press();

private:
    void watchProfile();
    void refresh();
    void tick();
    QCoro::Task<void> statusChanged(TunnelStatus status);
    QCoro::Task<void> start(ExtensionProfile* profile);
    QCoro::Task<void> stop(ExtensionProfile* profile);

    ExtensionEnvironments& m_environments;
    bool m_showsRuntimeDuration;
    QPointer<ExtensionProfile> m_profile;
    QToolButton* m_button;
    QLabel* m_runtime;
    BaseViewModel* m_alerts;
    QTimer m_timer;
    QDateTime m_currentTime;
    bool m_isStarting = false;
};

} // namespace kelvra

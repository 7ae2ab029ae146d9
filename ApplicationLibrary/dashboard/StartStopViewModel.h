#pragma once
// The start and stop of the local tunnel behind the engine pages' toolbar button, and what
// the button shows: whether a press stops, whether it can be pressed, and while connected
// the time since the connection, ticking every second while it is shown. A start that falls back to
// disconnected starts once more through startServiceReportingFailure, which explains a
// missing permission. A stop pressed while a start is under way ends that start's watch, so
// the fall to disconnected starts nothing. With no tunnel configuration loaded nothing can
// be pressed; with no engine profile the control is unavailable.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelStatus.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace kelvra {

class ExtensionEnvironments;
class RunningProfileStatus;

class StartStopViewModel : public BaseViewModel {
    Q_OBJECT

public:
    explicit StartStopViewModel(ExtensionEnvironments& environments, QObject* parent = nullptr);

    // "m:ss" under an hour, then "h:mm:ss"; none for a negative or unknown interval.
    static std::optional<QString> runtimeText(double elapsedSeconds);

    // A press stops the tunnel (else it starts it).
    bool stops() const;
    // The button can be pressed: a loaded tunnel configuration not on its way down.
    bool isUsable() const;
    // There is an engine profile at all.
    bool isAvailable() const;
    // The time since the connection, while connected.
    std::optional<QString> runtime() const;
    bool isStarting() const { return m_isStarting; }
    // The runtime is shown and renewed every second; nothing ticks while it is not.
    bool isTicking() const { return m_timer.isActive(); }

    // What a press does.
    QCoro::Task<void> press();

Q_SIGNALS:
    void changed();

private:
    TunnelStatus status() const;
    ExtensionProfile* profile() const;
    void profileReplaced();
    void tick();
    // Starts the second's tick when the runtime shows and stops it when it goes.
    void followRuntime();
    QCoro::Task<void> statusChanged(TunnelStatus status);
    QCoro::Task<void> start(ExtensionProfile* profile);
    QCoro::Task<void> stop(ExtensionProfile* profile);

    ExtensionEnvironments& m_environments;
    RunningProfileStatus* m_running;
    QTimer m_timer;
    QDateTime m_currentTime;
    bool m_isStarting = false;
};

} // namespace kelvra

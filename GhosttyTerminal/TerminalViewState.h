#pragma once
// The observable state of one terminal view: it owns the view's controller, keeps the
// surface options the host hands to the view, and records what the surface reports (title,
// grid, focus, bells; the notification requests, working directory and finished commands in
// its activity part, whose announcements are its own).
// `objectWillChange` is sent before every write to a published value, also when the value
// does not change; each published value then signals the value written. Main thread only.

#include "GhosttyTerminal/TerminalController.h"
#include "GhosttyTerminal/TerminalSurfaceActivity.h"
#include "GhosttyTerminal/TerminalSurfaceOptions.h"
#include "GhosttyTerminal/TerminalSurfaceViewDelegate.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class TerminalSurface;

class TerminalViewState : public QObject,
                          public TerminalSurfaceTitleDelegate,
                          public TerminalSurfaceGridResizeDelegate,
                          public TerminalSurfaceFocusDelegate,
                          public TerminalSurfaceCloseDelegate,
                          public TerminalSurfaceBellDelegate,
                          public TerminalSurfaceDesktopNotificationDelegate,
                          public TerminalSurfacePwdDelegate,
                          public TerminalSurfaceCommandFinishedDelegate,
                          public TerminalSurfaceLifecycleDelegate {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool isFocused READ isFocused NOTIFY isFocusedChanged)
    Q_PROPERTY(qint64 bellCount READ bellCount NOTIFY bellCountChanged)

public:
    TerminalViewState(TerminalController::ConfigSource source, TerminalTheme theme, TerminalConfiguration configuration,
        TerminalKit& kit = TerminalController::defaultKit(), QObject* parent = nullptr);
    explicit TerminalViewState(std::shared_ptr<TerminalController> controller, QObject* parent = nullptr);
    // Source `none`, the default theme and no configuration lines.
    explicit TerminalViewState(QObject* parent = nullptr);
    // `file` with the path, else `none`; the default theme.
    static std::unique_ptr<TerminalViewState> withConfigFile(const std::optional<QString>& path);

    const QString& title() const { return m_title; }
    const std::optional<TerminalGridMetrics>& surfaceSize() const { return m_surfaceSize; }
    bool isFocused() const { return m_isFocused; }
    qint64 bellCount() const { return m_bellCount; }
    // The last bell, notification, working directory and finished command, with their signals.
    const TerminalSurfaceActivity& activity() const { return m_activity; }
    const std::optional<QDateTime>& lastBellAt() const { return m_activity.lastBellAt(); }
    const std::optional<QString>& lastDesktopNotificationTitle() const { return m_activity.lastDesktopNotificationTitle(); }
    const std::optional<QString>& lastDesktopNotificationBody() const { return m_activity.lastDesktopNotificationBody(); }
    const std::optional<QDateTime>& lastDesktopNotificationAt() const { return m_activity.lastDesktopNotificationAt(); }
    const std::optional<QString>& workingDirectory() const { return m_activity.workingDirectory(); }
    const std::optional<qint64>& lastCommandExitCode() const { return m_activity.lastCommandExitCode(); }
    const std::optional<quint64>& lastCommandDurationNanos() const { return m_activity.lastCommandDurationNanos(); }
    std::shared_ptr<TerminalSurface> surface() const { return m_surface.lock(); }
    void setSurface(const std::shared_ptr<TerminalSurface>& surface) { m_surface = surface; }
    const TerminalSurfaceOptions& configuration() const { return m_configuration; }
    void setConfiguration(const TerminalSurfaceOptions& configuration);
    const std::shared_ptr<TerminalController>& controller() const { return m_controller; }

    // Called when the surface asks to close, with whether its process was still alive.
    std::function<void(bool processAlive)> onClose;

    // Read from the controller at the moment of the call.
    const TerminalTheme& theme() const { return m_controller->theme(); }
    const TerminalConfiguration& terminalConfiguration() const { return m_controller->terminalConfiguration(); }
    TerminalColorScheme effectiveColorScheme() const { return m_controller->effectiveColorScheme(); }
    const QString& renderedConfigContents() const { return m_controller->renderedConfigContents(); }

    void updateColorScheme(TerminalColorScheme scheme);
    bool updateTheme(const TerminalTheme& theme);
    bool updateConfiguration(const TerminalConfiguration& configuration);
    bool sendText(const QString& text);

    void terminalSurfaceDidChangeTitle(const QString& title) override;
    void terminalSurfaceDidResizeGrid(const TerminalGridMetrics& metrics) override;
    void terminalSurfaceDidChangeFocus(bool focused) override;
    void terminalSurfaceDidClose(bool processAlive) override;
    void terminalSurfaceDidRingBell() override;
    void terminalSurfaceDidRequestNotification(const QString& title, const QString& body) override;
    void terminalSurfaceDidChangeWorkingDirectory(const QString& path) override;
    void terminalSurfaceCommandDidFinish(std::optional<qint64> exitCode, quint64 durationNanos) override;
    void terminalSurfaceDidAttach(const std::shared_ptr<TerminalSurface>& surface) override;
    void terminalSurfaceWillDetach() override;

Q_SIGNALS:
    void objectWillChange();
    void titleChanged(const QString& title);
    void surfaceSizeChanged(const std::optional<kelvra::TerminalGridMetrics>& surfaceSize);
    void isFocusedChanged(bool isFocused);
    void bellCountChanged(qint64 bellCount);
    void configurationChanged();
    void controllerChanged();

private:
    QString m_title;
    std::optional<TerminalGridMetrics> m_surfaceSize;
    bool m_isFocused = false;
    qint64 m_bellCount = 0;
    TerminalSurfaceActivity m_activity;
    std::weak_ptr<TerminalSurface> m_surface;
    TerminalSurfaceOptions m_configuration;
    std::shared_ptr<TerminalController> m_controller;
};

} // namespace kelvra

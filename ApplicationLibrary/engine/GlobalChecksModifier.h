#pragma once
// The engine window's one alert for what concerns the application as a whole: the
// confirmation of a profile file or a remote-profile link handed to the window, the root
// helper and Wi-Fi notices the tunnel asks for, the report of a start that fell back to
// disconnected, the engine's deprecated-option notes after each connection, and alerts other
// code leaves on ExtensionEnvironments. A newer alert replaces the one shown, with one
// exception: while an import confirmation waits for its answer, the other import waits for
// its turn instead of taking its place. Attached to the window's content; main thread.

#include "ApplicationLibrary/engine/EngineWindowContext.h"
#include "Library/core/AlertState.h"
#include "Library/engine/ZovavuDeprecatedNote.h"
#include "Library/tunnel/HelperServiceManager.h"
#include "Library/tunnel/TunnelStatus.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kelvra {

class AlertPresenter;
class EngineNotifications;
class ExtensionEnvironments;
class RunningProfileStatus;
class ExtensionProfile;
class ZovavuStandaloneCommandClient;

class GlobalChecksModifier : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds noteInterval { 300 };

    // What the checks reach outside the window; standard() is the application's but for
    // the notices, which the window hands in.
    struct Environment {
        EngineNotifications* notifications = nullptr;
        // Runs `action` after `delay` while `context` lives.
        std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> action)> schedule;
        std::function<bool(const QUrl&)> openURL;
        std::function<std::shared_ptr<ZovavuStandaloneCommandClient>()> newStandaloneClient;
        std::function<HelperServiceManager::Status()> rootHelperStatus;

        static Environment standard();
    };

    // Lives as a child of `host`, whose window shows the alert.
    GlobalChecksModifier(QWidget* host, ExtensionEnvironments& environments, EngineWindowContext context,
        Environment environment = Environment::standard());

    const std::optional<AlertState>& alert() const { return m_alert; }
    void setAlert(std::optional<AlertState> alert);
    AlertPresenter* presenter() const { return m_presenter; }
    bool notStarted() const { return m_notStarted; }

    // A note's migration link as the "Documentation" button may open it: http and https only.
    static std::optional<QUrl> documentationURL(const QString& link);

Q_SIGNALS:
    void alertChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using NoteQueue = std::shared_ptr<QList<ZovavuDeprecatedNote>>;

    void checkImportProfile();
    void checkImportRemoteProfile();
    void checkHelperService();
    void requestWIFIStateAccess();
    void showWIFIStateAlert();
    void forwardEnvironmentAlert();
    QCoro::Task<void> handleStatusChange(TunnelStatus status);
    QCoro::Task<void> reportStartFailure(ExtensionProfile* profile);
    QCoro::Task<void> checkDeprecatedNotes();
    void showNextDeprecatedNote(NoteQueue notes);
    void showConfirmation(AlertState alert);
    // Runs `work` on a later turn of the event loop, after the current update.
    void later(std::function<void()> work);

    QPointer<ExtensionEnvironments> m_environments;
    EngineWindowContext m_context;
    Environment m_environment;
    AlertPresenter* m_presenter = nullptr;
    std::optional<AlertState> m_alert;
    bool m_confirming = false;
    bool m_notStarted = false;
    RunningProfileStatus* m_running;
};

} // namespace kelvra

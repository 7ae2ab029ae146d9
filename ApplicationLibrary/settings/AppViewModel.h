#pragma once
// The state of the "App" settings page: the program's language, start at login, the tray
// item (through the scene's bindings), the cache, and, with the tunnel in kelvra-system,
// the tunnel host and root helper installation. Values set by the load never count as the
// user's changes; every change writes at once. The installation actions keep their button
// disabled while they run. Main thread.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/foundation/KelvraBinding.h"
#include "ApplicationLibrary/settings/LanguageOption.h"
#include "Library/tunnel/HelperServiceManager.h"

#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvra {

class TunnelControl;

class AppViewModel : public BaseViewModel {
    Q_OBJECT

public:
    enum class Action { installSystemExtension, updateSystemExtension, uninstallSystemExtension, installHelper, updateHelper, uninstallHelper };
    Q_ENUM(Action)

    struct Environment {
        QStringList languageCodes;
        KelvraEnvironmentValues trayBindings;
        std::function<void(const QUrl&)> openURL;
        // Opens the desktop's settings; false when this desktop has none to open.
        std::function<bool()> openDesktopSettings;
        std::chrono::milliseconds helperUpdatePause { 1000 };

        static Environment standard(KelvraEnvironmentValues trayBindings = {});
    };

    AppViewModel(TunnelControl& tunnel, Environment environment = Environment::standard(), QObject* parent = nullptr);

    const QList<LanguageOption>& languageOptions() const { return m_languageOptions; }
    const std::optional<QString>& selectedLanguage() const { return m_selectedLanguage; }
    bool startAtLogin() const { return m_startAtLogin; }
    bool showMenuBarExtra() const { return m_environment.trayBindings.showMenuBarExtra.value(); }
    MenuBarExtraSpeedMode menuBarExtraSpeedMode() const { return m_environment.trayBindings.menuBarExtraSpeedMode.value(); }
    bool menuBarExtraInBackground() const { return m_menuBarExtraInBackground; }
    qint64 cacheSize() const { return m_cacheSize; }
    const QString& cacheSizeText() const { return m_cacheSizeText; }
    bool systemExtensionInstalled() const { return m_systemExtensionInstalled; }
    bool helperStatusLoaded() const { return m_helperStatusLoaded; }
    HelperServiceManager::Status rootHelperStatus() const { return m_rootHelperStatus; }
    bool isRunning(Action action) const { return m_running.contains(action); }

    QCoro::Task<void> loadSettings();
    // The user's changes.
    void applyLanguage(const std::optional<QString>& code);
    void updateLoginItem(bool enabled);
    QCoro::Task<void> storeShowMenuBarExtra(bool show);
    QCoro::Task<void> storeMenuBarExtraSpeedMode(MenuBarExtraSpeedMode mode);
    QCoro::Task<void> storeMenuBarExtraInBackground(bool inBackground);
    QCoro::Task<void> loadCacheSize();
    QCoro::Task<void> clearCache();
    void openWebsite();

    QCoro::Task<void> installSystemExtension();
    QCoro::Task<void> updateSystemExtension();
    QCoro::Task<void> uninstallSystemExtension();
    QCoro::Task<void> installHelperService();
    QCoro::Task<void> updateHelperService();
    QCoro::Task<void> uninstallHelperService();
    void enableHelperService();

Q_SIGNALS:
    // Any shown value changed.
    void changed();

private:
    // Marks `action` running until the returned guard goes; none when it already runs.
    std::optional<std::shared_ptr<void>> begin(Action action);
    QCoro::Task<void> registerHelper(bool unregisterFirst, bool registerAfter, QString action);
    void helperFailed(const std::exception& error, const QString& action);

    QPointer<TunnelControl> m_tunnel;
    Environment m_environment;
    QList<LanguageOption> m_languageOptions;
    std::optional<QString> m_selectedLanguage;
    bool m_startAtLogin = false;
    bool m_menuBarExtraInBackground = false;
    qint64 m_cacheSize = 0;
    QString m_cacheSizeText;
    bool m_systemExtensionInstalled = false;
    bool m_helperStatusLoaded = false;
    HelperServiceManager::Status m_rootHelperStatus = HelperServiceManager::Status::notRegistered;
    QList<Action> m_running;
};

} // namespace kelvra

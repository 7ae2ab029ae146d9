/*
 * Holds the values the settings page shows and carries out the user's changes to them.
 * loadSettings fills the members while the loading state is on, then turns it off and lets the
 * slower cache measurement follow by itself. The asynchronous work is done in coroutines on the
 * main thread, and those that use members after a wait first check a QPointer to the model, which
 * may have been deleted meanwhile. Installation actions hold a guard from begin, so one kind of
 * action cannot run twice at a time, and report their outcome through alerts.
 */
#include "ApplicationLibrary/settings/AppViewModel.h"

#include "ApplicationLibrary/foundation/UpdateManager.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/localization/KelvraPreferredLanguages.h"
#include "ApplicationLibrary/settings/FileSizeText.h"
#include "ApplicationLibrary/settings/LoginItem.h"
#include "ApplicationLibrary/settings/SettingsDirectories.h"
#include "Library/core/BlockingIO.h"
#include "Library/core/CancellableSleep.h"
#include "Library/core/CancelledError.h"
#include "Library/core/DomainError.h"
#include "Library/core/FilePath.h"
#include "Library/core/Variant.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/SystemExtension.h"
#include "Library/tunnel/TunnelControl.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace kelvra {

namespace {

// The title stays English for the alert presenter to look up; the message is shown as it comes.
AlertState notice(const char* title, const char* message)
{
    return AlertState(QString::fromLatin1(title), KelvraBundleWords::standard(message), std::nullopt, std::nullopt);
}

// The settings programs of the common desktops, in the order they are tried.
bool openDesktopSettingsProgram()
{
    for (const char* program : { "gnome-control-center", "systemsettings", "xfce4-settings-manager", "cinnamon-settings",
             "mate-control-center", "lxqt-config" }) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        // A program that is installed but fails to start does not end the search; the next one is
        // tried. True means only that a process was started.
        if (!path.isEmpty() && QProcess::startDetached(path, {})) {
            return true;
        }
    }
    return false;
}

} // namespace

AppViewModel::Environment AppViewModel::Environment::standard(KelvraEnvironmentValues trayBindings)
{
    Environment environment;
    environment.languageCodes = LanguageOption::shippedCodes();
    environment.trayBindings = std::move(trayBindings);
    environment.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    environment.openDesktopSettings = openDesktopSettingsProgram;
    return environment;
}

// The options read m_environment and not the parameter, which has been moved from by then. This
// relies on m_environment being declared before m_languageOptions, as members are initialised in
// the order of declaration.
AppViewModel::AppViewModel(TunnelControl& tunnel, Environment environment, QObject* parent)
    : BaseViewModel(parent)
    , m_tunnel(&tunnel)
    , m_environment(std::move(environment))
    , m_languageOptions(LanguageOption::options(m_environment.languageCodes))
{
    // Set before any view can connect, so a new view finds the model loading and starts
    // loadSettings itself.
    setLoading(true);
    // The tray values live in the bindings, not in members, so a change made elsewhere must be
    // passed on for the page to follow it.
    m_environment.trayBindings.showMenuBarExtra.onChange(this, [this] { Q_EMIT changed(); });
    m_environment.trayBindings.menuBarExtraSpeedMode.onChange(this, [this] { Q_EMIT changed(); });
}

QCoro::Task<void> AppViewModel::loadSettings()
{
    // Each wait below may outlast the model. Members are touched again only after this pointer has
    // been checked.
    QPointer<AppViewModel> self(this);
    m_selectedLanguage = LanguageOption::current(KelvraPreferredLanguages::stored(), m_languageOptions);
    m_startAtLogin = LoginItem::isEnabled();
    const bool inBackground = co_await SharedPreferences::menuBarExtraInBackground.getAsync();
    if (!self) {
        co_return;
    }
    m_menuBarExtraInBackground = inBackground;
    if (Variant::useSystemExtension) {
        const bool installed = co_await SystemExtension::isInstalled();
        if (!self) {
            co_return;
        }
        m_systemExtensionInstalled = installed;
    }
    // The view builds its form when loading ends, so the values read above must be in place by
    // now.
    setLoading(false);
    if (Variant::useSystemExtension) {
        // Read after loading has ended, with a flag of its own: the status starts as
        // notRegistered, and the flag tells that apart from a status really read.
        m_rootHelperStatus = HelperServiceManager::shared().rootHelperStatus();
        m_helperStatusLoaded = true;
        Q_EMIT changed();
    }
    // Not awaited, so the page does not wait for the directories to be measured. The size arrives
    // with its own changed signal.
    [[maybe_unused]] auto task = loadCacheSize();
}

void AppViewModel::applyLanguage(const std::optional<QString>& code)
{
    // Choosing the current language again stores nothing and shows no restart notice. An empty
    // code is compared like any other value.
    if (code == m_selectedLanguage) {
        return;
    }
    m_selectedLanguage = code;
    KelvraPreferredLanguages::store(code);
    Q_EMIT changed();
    setAlert(notice("Restart Required", "Language will be changed after restarting the app."));
}

void AppViewModel::updateLoginItem(bool enabled)
{
    // The switch keeps the user's value whatever happens; a failure is only reported.
    m_startAtLogin = enabled;
    try {
        if (enabled) {
            // An item that is already enabled is removed first and then registered anew. A failure
            // to remove it is swallowed, because only the registration decides whether the user
            // sees an error.
            if (LoginItem::isEnabled()) {
                try {
                    LoginItem::unregisterItem();
                } catch (const std::exception&) {
                }
            }
            LoginItem::registerItem();
        } else {
            LoginItem::unregisterItem();
        }
    } catch (const std::exception& error) {
        presentError(error, QStringLiteral("update login items"));
    }
}

QCoro::Task<void> AppViewModel::storeShowMenuBarExtra(bool show)
{
    QPointer<AppViewModel> self(this);
    // The scene shows or hides its tray item at once and stores the value itself.
    m_environment.trayBindings.showMenuBarExtra.setValue(show);
    if (!show) {
        m_menuBarExtraInBackground = false;
    }
    Q_EMIT changed();
    co_await SharedPreferences::showMenuBarExtra.setAsync(show);
}

QCoro::Task<void> AppViewModel::storeMenuBarExtraSpeedMode(MenuBarExtraSpeedMode mode)
{
    // The handler the constructor put on this binding emits changed, so this method does not.
    m_environment.trayBindings.menuBarExtraSpeedMode.setValue(mode);
    co_await SharedPreferences::menuBarExtraSpeedMode.setAsync(qint64(mode));
}

QCoro::Task<void> AppViewModel::storeMenuBarExtraInBackground(bool inBackground)
{
    // No changed signal: the switch already shows the new value and no other row depends on it.
    m_menuBarExtraInBackground = inBackground;
    co_await SharedPreferences::menuBarExtraInBackground.setAsync(inBackground);
}

QCoro::Task<void> AppViewModel::loadCacheSize()
{
    QPointer<AppViewModel> self(this);
    // The work captures nothing from the model, so it can finish after the model is gone; the
    // check below then drops the result.
    const qint64 size = co_await BlockingIO::run([] {
        return SettingsDirectories::visibleFileSize(FilePath::cacheDirectory(), FilePath::workingDirectory());
    });
    if (!self) {
        co_return;
    }
    m_cacheSize = size;
    m_cacheSizeText = fileSizeText(size);
    Q_EMIT changed();
}

QCoro::Task<void> AppViewModel::clearCache()
{
    QPointer<AppViewModel> self(this);
    co_await BlockingIO::run([] { SettingsDirectories::clearExcept(FilePath::cacheDirectory(), FilePath::workingDirectory()); });
    if (!self) {
        co_return;
    }
    // The size is set to zero without measuring again, and the changed signal then makes the view
    // leave out the clear button.
    m_cacheSize = 0;
    m_cacheSizeText = fileSizeText(0);
    Q_EMIT changed();
}

void AppViewModel::openWebsite()
{
    if (m_environment.openURL) {
        m_environment.openURL(UpdateManager::websiteURL());
    }
}

// The guard is a shared_ptr to null whose deleter does the work: a deleter given to shared_ptr
// runs even for a null pointer. Callers must therefore test the optional and not the pointer
// inside it, which is null in a successful result too.
std::optional<std::shared_ptr<void>> AppViewModel::begin(Action action)
{
    if (m_running.contains(action)) {
        return std::nullopt;
    }
    m_running.append(action);
    Q_EMIT changed();
    QPointer<AppViewModel> self(this);
    // Runs when the last copy of the guard goes, on every way out of the calling coroutine,
    // including errors. The model may be gone by then, hence the check.
    return std::shared_ptr<void>(nullptr, [self, action](void*) {
        if (self) {
            self->m_running.removeAll(action);
            Q_EMIT self->changed();
        }
    });
}

QCoro::Task<void> AppViewModel::installSystemExtension()
{
    const auto running = begin(Action::installSystemExtension);
    if (!running) {
        co_return;
    }
    QPointer<AppViewModel> self(this);
    std::optional<int> result;
    try {
        result = co_await SystemExtension::install(false, false);
    } catch (const std::exception& error) {
        if (self) {
            self->presentError(error, QStringLiteral("install tunnel host"));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // An empty result does not equal the reboot code, so it goes on to count as installed, just as
    // a completed installation does.
    if (result == int(SystemExtension::willCompleteAfterReboot)) {
        setAlert(AlertState::fromErrorMessage(KelvraBundleWords::standard("Need Reboot")));
        co_return;
    }
    m_systemExtensionInstalled = true;
    Q_EMIT changed();
}

QCoro::Task<void> AppViewModel::updateSystemExtension()
{
    const auto running = begin(Action::updateSystemExtension);
    if (!running) {
        co_return;
    }
    QPointer<AppViewModel> self(this);
    std::optional<int> result;
    try {
        result = co_await SystemExtension::install(true, false);
    } catch (const std::exception& error) {
        if (self) {
            self->presentError(error, QStringLiteral("update tunnel host"));
        }
        co_return;
    }
    // With no result there is nothing to tell the user, so the action ends without a notice. The
    // installed flag is left alone in every case, as an update does not change it.
    if (!self || !result) {
        co_return;
    }
    setAlert(*result == int(SystemExtension::completed) ? notice("Update", "Tunnel host updated.")
                                                        : notice("Update", "Reboot required."));
}

QCoro::Task<void> AppViewModel::uninstallSystemExtension()
{
    const auto running = begin(Action::uninstallSystemExtension);
    // If the tunnel object is gone, the guard just taken is released on return and the action can
    // be started again.
    if (!running || !m_tunnel) {
        co_return;
    }
    QPointer<AppViewModel> self(this);
    std::optional<int> result;
    try {
        result = co_await SystemExtension::uninstall(*m_tunnel);
    } catch (const std::exception& error) {
        if (self) {
            self->presentError(error, QStringLiteral("uninstall tunnel host"));
        }
        co_return;
    }
    if (!self || !result) {
        co_return;
    }
    // Only a completed removal clears the flag. When a reboot is still needed, the page goes on
    // showing the tunnel host as installed.
    if (*result == int(SystemExtension::completed)) {
        m_systemExtensionInstalled = false;
        Q_EMIT changed();
        setAlert(notice("Uninstall", "Tunnel host removed."));
    } else {
        setAlert(notice("Uninstall", "Reboot required."));
    }
}

void AppViewModel::helperFailed(const std::exception& error, const QString& action)
{
    // The status is read again because the failure may come from a missing approval. In that case
    // the desktop's settings are opened instead of showing the error.
    m_rootHelperStatus = HelperServiceManager::shared().rootHelperStatus();
    Q_EMIT changed();
    if (m_rootHelperStatus == HelperServiceManager::Status::requiresApproval) {
        enableHelperService();
        return;
    }
    presentError(error, action);
}

// Serves all three helper actions: install passes false and true, update true and true, uninstall
// true and false. An update thus unregisters, pauses (1000 ms unless the environment says
// otherwise) and registers. The action text is taken by value because the coroutine needs it after
// its waits.
QCoro::Task<void> AppViewModel::registerHelper(bool unregisterFirst, bool registerAfter, QString action)
{
    QPointer<AppViewModel> self(this);
    HelperServiceManager& helper = HelperServiceManager::shared();
    // Read before the first wait: the model may be gone when the pause comes.
    const auto pause = m_environment.helperUpdatePause;
    try {
        if (unregisterFirst) {
            // The model is not checked between these steps: an update goes on to register the
            // helper even if the page is closed during the pause. Only the shared manager and
            // local copies are used until then.
            co_await helper.unregisterRootHelper();
            if (registerAfter) {
                co_await sleepFor(pause);
            }
        }
        if (registerAfter) {
            co_await helper.registerRootHelper();
        }
    } catch (const CancelledError&) {
        co_return;
    } catch (const std::exception& error) {
        if (self) {
            self->helperFailed(error, action);
        }
        co_return;
    }
    if (self) {
        self->m_rootHelperStatus = helper.rootHelperStatus();
        Q_EMIT self->changed();
    }
}

QCoro::Task<void> AppViewModel::installHelperService()
{
    const auto running = begin(Action::installHelper);
    if (running) {
        // Awaited, not just started, so that the guard in this frame lasts until the registration
        // has ended.
        co_await registerHelper(false, true, QStringLiteral("install helper service"));
    }
}

QCoro::Task<void> AppViewModel::updateHelperService()
{
    const auto running = begin(Action::updateHelper);
    if (running) {
        co_await registerHelper(true, true, QStringLiteral("update helper service"));
    }
}

QCoro::Task<void> AppViewModel::uninstallHelperService()
{
    const auto running = begin(Action::uninstallHelper);
    if (running) {
        co_await registerHelper(true, false, QStringLiteral("uninstall helper service"));
    }
}

void AppViewModel::enableHelperService()
{
    // A missing function is treated like a desktop without a settings program: both lead to the
    // alert.
    if (!m_environment.openDesktopSettings || !m_environment.openDesktopSettings()) {
        setAlert(AlertState::fromErrorMessage(KelvraBundleWords::standard("No settings application of this desktop was found.")));
    }
}

} // namespace kelvra

#pragma once
// The state of the "Core" settings page: the engine's version, the size of its working
// directory, the deprecated-warnings switch of beta builds, and destroying the directory's
// contents. This build's tunnel host runs as the user, so the directory is the user's own:
// the page measures and clears it in process. The branch for a directory that belongs to a
// root helper stays behind `throughHelper`; with no helper in this build it only ever
// reports that the helper is needed.
//
// Destroying never runs under a running tunnel: a stopped one is confirmed first, a running
// one is stopped and awaited until it is disconnected (with a time-out) before anything is
// removed. Main thread.

#include "ApplicationLibrary/engine/SettingsPage.h"
#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/settings/SettingsDirectories.h"
#include "Library/tunnel/HelperServiceManager.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvra {

class TunnelControl;

class CoreViewModel : public BaseViewModel {
    Q_OBJECT

public:
    struct Environment {
        // The working directory belongs to the root helper (never in this build).
        bool throughHelper = false;
        std::function<HelperServiceManager::Status()> helperStatus;
        // Posts the request for another settings page.
        std::function<void(SettingsPage)> navigate;
        // Shows a folder in the file manager.
        std::function<void(const QString&)> openFolder;
        SettingsDirectories::StatusReader readStatus = SettingsDirectories::readStatus;
        SettingsDirectories::Remover remove = SettingsDirectories::removeEntry;
        // How long a stopped tunnel may take to become disconnected.
        std::chrono::milliseconds stopTimeout { 20000 };

        static Environment standard();
    };

    CoreViewModel(TunnelControl& tunnel, Environment environment = Environment::standard(), QObject* parent = nullptr);

    const QString& version() const { return m_version; }
    const std::optional<QString>& dataSize() const { return m_dataSize; }
    bool dataSizeLoaded() const { return m_dataSizeLoaded; }
    bool helperUnavailable() const { return m_helperUnavailable; }
    bool disableDeprecatedWarnings() const { return m_disableDeprecatedWarnings; }
    // "Open" is offered only where the page owns the directory.
    bool offersOpen() const { return !m_environment.throughHelper; }

    // Version, then the switch, then the size.
    QCoro::Task<void> load();
    // Measures the working directory again; the old size shows until the new one is known.
    QCoro::Task<void> loadDataSize();
    // The user turned the switch.
    QCoro::Task<void> setDisableDeprecatedWarnings(bool value);
    void openWorkingDirectory();
    // The "Unavailable" text was tapped.
    void showHelperServiceRequired();
    // The Destroy button.
    void requestDestroy();

    // The alerts' actions (public for tests).
    QCoro::Task<void> stopServiceAndDestroy();
    QCoro::Task<void> performDestroy();

Q_SIGNALS:
    void changed();

private:
    AlertState helperServiceRequiredAlert();
    QCoro::Task<bool> waitUntilDisconnected();

    QPointer<TunnelControl> m_tunnel;
    Environment m_environment;
    QString m_version;
    std::optional<QString> m_dataSize;
    bool m_dataSizeLoaded = false;
    bool m_helperUnavailable = false;
    bool m_disableDeprecatedWarnings = false;
};

} // namespace kelvra

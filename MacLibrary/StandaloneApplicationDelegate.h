#pragma once
// The delegate the application installs: the launch of ApplicationDelegate, preceded by
// the switch to the separate tunnel host, and followed by one check after launch that asks
// the user to allow the root helper of App filter when the tunnel host is ready but the
// helper waits for approval.

#include "Library/tunnel/HelperServiceManager.h"
#include "MacLibrary/ApplicationDelegate.h"

#include <QCoroTask>

#include <functional>

class QMessageBox;

namespace kelvra {

class StandaloneApplicationDelegate : public ApplicationDelegate {
    Q_OBJECT

public:
    // What the post-launch check asks; standard() binds it to the set-up of the system
    // components.
    struct SetupEnvironment {
        // Brings the tunnel host and the root helper into place; reports no error.
        std::function<QCoro::Task<void>()> prepareSystemComponents;
        std::function<bool()> extensionActive;
        std::function<HelperServiceManager::Status()> rootHelperStatus;
        // Opens the desktop's settings; false when this desktop has none to open.
        std::function<bool()> openDesktopSettings;

        static SetupEnvironment standard();
    };

    StandaloneApplicationDelegate(MacApplication& application, LaunchEnvironment launch, SetupEnvironment setup,
        QObject* parent = nullptr);

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching(const LaunchArguments& arguments) override;

    // Runs once after launch; shows the alert only in the case above.
    QCoro::Task<void> checkHelperPermissionAfterLaunch();
    // The alert; its first button opens the desktop's settings. Tests replace the runner.
    void showHelperPermissionAlert();
    std::function<void(QMessageBox& alert)> runAlert;

private:
    SetupEnvironment m_setup;
};

} // namespace kelvra

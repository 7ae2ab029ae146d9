#include "MacLibrary/StandaloneApplicationDelegate.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/screens/KelvraSystemSetupMonitor.h"
#include "Library/core/SystemLog.h"
#include "Library/core/Variant.h"
#include "MacLibrary/MacApplication.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace kelvra {
namespace {

const SystemLog kStandaloneApplicationDelegateLog("Application");

} // namespace

StandaloneApplicationDelegate::SetupEnvironment StandaloneApplicationDelegate::SetupEnvironment::standard()
{
    SetupEnvironment environment;
    // The set-up monitor brings the tunnel service and the root helper into place and keeps
    // the main window's set-up gate current; the check reads what it found.
    environment.prepareSystemComponents = [] { return KelvraSystemSetupMonitor::shared().launch(); };
    environment.extensionActive = [] {
        return KelvraSystemSetupMonitor::shared().state().extensionState.kind() == KelvraExtensionSetupState::Kind::active;
    };
    environment.rootHelperStatus = [] { return HelperServiceManager::shared().rootHelperStatus(); };
    environment.openDesktopSettings = [] { return false; };
    return environment;
}

StandaloneApplicationDelegate::StandaloneApplicationDelegate(MacApplication& application, LaunchEnvironment launch,
    SetupEnvironment setup, QObject* parent)
    : ApplicationDelegate(application, std::move(launch), parent), m_setup(std::move(setup))
{
    runAlert = [](QMessageBox& alert) { alert.exec(); };
}

void StandaloneApplicationDelegate::applicationWillFinishLaunching()
{
    // The tunnel always runs in kelvra-system; command clients reach it over its socket,
    // so nothing else needs wiring here.
    Variant::useSystemExtension = true;
}

void StandaloneApplicationDelegate::applicationDidFinishLaunching(const LaunchArguments& arguments)
{
    ApplicationDelegate::applicationDidFinishLaunching(arguments);
    checkHelperPermissionAfterLaunch();
}

QCoro::Task<void> StandaloneApplicationDelegate::checkHelperPermissionAfterLaunch()
{
    QPointer<StandaloneApplicationDelegate> self(this);
    const SetupEnvironment setup = m_setup;
    co_await setup.prepareSystemComponents();
    if (!self || !setup.extensionActive()) {
        co_return;
    }
    // "Not found" is a build without a root helper: registering it failed and no setting
    // can change that, so there is nothing to ask the user for.
    const HelperServiceManager::Status helper = setup.rootHelperStatus();
    if (helper != HelperServiceManager::Status::requiresApproval && helper != HelperServiceManager::Status::notRegistered) {
        co_return;
    }
    // A program hidden to the tray is not interrupted.
    if (m_application.activationPolicy() != MacApplication::ActivationPolicy::regular) {
        co_return;
    }
    showHelperPermissionAlert();
}

void StandaloneApplicationDelegate::showHelperPermissionAlert()
{
    QMessageBox alert(QMessageBox::Information, QStringLiteral("Kelvra"), KelvraBundleWords::standard("Kelvra needs your permission"), QMessageBox::NoButton,
        m_application.mainWindow());
    alert.setObjectName(QStringLiteral("kelvra.helperPermission"));
    alert.setTextFormat(Qt::PlainText);
    alert.setInformativeText(KelvraBundleWords::standard("In the desktop's settings, allow the Kelvra helper for App filter to run in the background."));
    QPushButton* open = alert.addButton(KelvraBundleWords::standard("Open Settings"), QMessageBox::AcceptRole);
    open->setObjectName(QStringLiteral("kelvra.helperPermission.open"));
    QPushButton* later = alert.addButton(KelvraBundleWords::standard("Later"), QMessageBox::RejectRole);
    later->setObjectName(QStringLiteral("kelvra.helperPermission.later"));
    alert.setDefaultButton(open);
    alert.setEscapeButton(later);
    if (QWidget* window = m_application.mainWindow()) {
        window->raise();
        window->activateWindow();
    }
    runAlert(alert);
    if (alert.clickedButton() != open) {
        return;
    }
    if (!m_setup.openDesktopSettings || !m_setup.openDesktopSettings()) {
        kStandaloneApplicationDelegateLog.info(QStringLiteral("no desktop settings program to open"));
        QMessageBox none(QMessageBox::Information, QStringLiteral("Kelvra"),
            KelvraBundleWords::standard("This desktop has no settings program Kelvra can open."), QMessageBox::Ok, m_application.mainWindow());
        none.setObjectName(QStringLiteral("kelvra.helperPermission.noSettings"));
        none.setTextFormat(Qt::PlainText);
        none.button(QMessageBox::Ok)->setText(KelvraBundleWords::standard("Ok"));
        runAlert(none);
    }
}

} // namespace kelvra

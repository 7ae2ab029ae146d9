/*
 * Binds the hooks the tray item calls to the running program: its main window, the region manager,
 * the tunnel state store and the extension profile. The result is a plain struct of closures, so a
 * caller can replace single hooks before use. A connect takes two steps: prepareConnect reports
 * what stands in the way, and connect then starts the tunnel without asking again, so the order is
 * up to the caller.
 */
#include "MacLibrary/StatusBarEnvironment.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "MacLibrary/ApplicationDelegate.h"
#include "MacLibrary/KelvraMainWindowAnchor.h"
#include "MacLibrary/MacApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace kelvra {

StatusBarEnvironment StatusBarEnvironment::standard(std::function<void()> presentDisclosure)
{
    StatusBarEnvironment environment;
    environment.openApp = [] {
        if (MacApplication* scene = MacApplication::shared()) {
            scene->setActivationPolicy(MacApplication::ActivationPolicy::regular);
        }
        if (!showMainWindow()) {
            // Fallback when showMainWindow() reports false: a hidden window is still among the
            // top-level widgets, so it is found by object name. Without a match nothing is shown.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == MacApplication::mainWindowName) {
                    window->show();
                    window->raise();
                    window->activateWindow();
                    break;
                }
            }
        }
    };
    environment.quit = [] {
        if (MacApplication* scene = MacApplication::shared()) {
            scene->terminate();
        } else {
            QCoreApplication::quit();
        }
    };
    environment.presentError = [](const QString& description) {
        QMessageBox alert(QMessageBox::Warning, KelvraBundleWords::standard("Error"), KelvraBundleWords::standard("Error"), QMessageBox::Ok);
        alert.setObjectName(QStringLiteral("kelvra.tray.error"));
        alert.setTextFormat(Qt::PlainText);
        alert.setInformativeText(description);
        alert.button(QMessageBox::Ok)->setText(KelvraBundleWords::standard("Ok"));
        // Runs a nested event loop and returns once the alert is closed, so the alert can live on
        // the stack.
        alert.exec();
    };
    environment.selectedRegion = [] { return KelvraRegionManager::shared().selectedRegion(); };
    environment.watchRegion = [](QObject* context, std::function<void()> changed) {
        KelvraRegionManager& regions = KelvraRegionManager::shared();
        // With `context` as receiver, Qt drops both connections when it is destroyed. One update
        // that emits both signals runs `changed` twice.
        QObject::connect(&regions, &KelvraRegionManager::selectedRegionChanged, context, changed);
        QObject::connect(&regions, &KelvraRegionManager::regionsChanged, context, changed);
    };
    environment.appliedTunnel = [] { return KelvraTunnelStateStore::shared().applied(); };
    // Keep this lambda free of captures: a coroutine can outlive its closure object, and captures
    // would be gone after a suspension.
    environment.prepareConnect = []() -> QCoro::Task<StatusBarConnectReadiness> {
        // Never a connect the user has not been told about.
        if (!KelvraVPNDisclosure::accepted()) {
            co_return StatusBarConnectReadiness::disclosureNotAccepted;
        }
        KelvraRegionManager& regions = KelvraRegionManager::shared();
        if (!regions.profileReady()) {
            co_await regions.refresh();
        }
        // Read again after the wait, because a finished refresh does not prove that a profile is
        // ready.
        co_return regions.profileReady() ? StatusBarConnectReadiness::ready : StatusBarConnectReadiness::profileNotReady;
    };
    // Holds a copy of openApp, so replacing environment.openApp later does not affect this hook.
    environment.presentDisclosure = [openApp = environment.openApp, presentDisclosure = std::move(presentDisclosure)] {
        openApp();
        presentDisclosure();
    };
    environment.connect = []() -> QCoro::Task<void> { co_await ExtensionProfile::connect(&ApplicationDelegate::connectPreparation); };
    environment.stop = [](ExtensionProfile& profile) { return profile.stop(); };
    return environment;
}

} // namespace kelvra

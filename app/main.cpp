// Entry of the desktop application.

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "app/KelvraProductServices.h"
#include "Library/core/SystemLog.h"
#include "MacLibrary/FirstPaintReport.h"
#include "MacLibrary/MacApplication.h"
#include "MacLibrary/SingleInstance.h"
#include "MacLibrary/StandaloneApplicationDelegate.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The profile-probe child runs none of the application: no Qt application, no window.
    if (kelvra::KelvraEncryptedProfileProbe::isProbeChildInvocation(argc, argv)) {
        kelvra::KelvraEncryptedProfileProbe::runChild();
    }
    kelvra::KelvraEncryptedProfileProbe::prepareApplicationProcess();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra"));
    QApplication::setApplicationVersion(kelvra::KelvraUiConfig::version());
    // The desktop entry's name: the desktop matches windows and notifications to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.holvrenta.kelvra"));
    kelvra::FirstPaintReport::installFromEnvironment();
    const QStringList arguments = QApplication::arguments().mid(1);

    // A second launch brings the first one forward and ends.
    kelvra::SingleInstance instance;
    if (!instance.becomePrimary()) {
        if (kelvra::SingleInstance::handOver(arguments)) {
            return 0;
        }
        kelvra::SystemLog("Application").error(QStringLiteral("another Kelvra is running but does not answer"));
        return 1;
    }

    kelvra::MacApplication scene(kelvra::KelvraProductServices::sceneEnvironment());
    kelvra::KelvraProductServices services(scene.environments());
    kelvra::StandaloneApplicationDelegate delegate(scene, kelvra::ApplicationDelegate::LaunchEnvironment::standard(),
        kelvra::StandaloneApplicationDelegate::SetupEnvironment::standard());
    delegate.applicationWillFinishLaunching();
    QObject::connect(&instance, &kelvra::SingleInstance::launched, &delegate, &kelvra::ApplicationDelegate::handleLaunchAgain);
    delegate.applicationDidFinishLaunching(kelvra::LaunchArguments::parse(arguments));
    return QApplication::exec();
}

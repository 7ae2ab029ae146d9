// Entry of the desktop application.

#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "ApplicationLibrary/home/KelvraHomeRoot.h"
#include "app/KelvraProductServices.h"
#include "Library/core/FilePath.h"
#include "Library/core/SystemLog.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The profile-probe child runs none of the application: no Qt application, no window.
    if (kelvra::KelvraEncryptedProfileProbe::isProbeChildInvocation(argc, argv)) {
        kelvra::KelvraEncryptedProfileProbe::runChild();
    }
    kelvra::KelvraEncryptedProfileProbe::prepareApplicationProcess();

    kelvra::Variant::useSystemExtension = true;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra"));
    kelvra::SystemLog("Application").info(QStringLiteral("Here I stand"));
    kelvra::ExtensionEnvironments environments;
    kelvra::KelvraProductServices services(environments);

    kelvra::KelvraHomeRoot window(environments);
    window.setObjectName(QStringLiteral("main"));
    window.resize(1100, 720);
    window.show();
    return QApplication::exec();
}

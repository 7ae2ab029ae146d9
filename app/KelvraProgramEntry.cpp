// The program module's entry points (KelvraProgramModule), called by the launch in main.cpp.

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "app/KelvraRunningProgram.h"
#include "Library/core/SystemLog.h"
#include "MacLibrary/launch/KelvraLaunch.h"

#include <QApplication>

extern "C" __attribute__((visibility("default"))) void kelvraRunProbeChild()
{
    kelvra::KelvraEncryptedProfileProbe::runChild();
}

extern "C" __attribute__((visibility("default"))) void kelvraStartProgram(kelvra::KelvraLaunch& launch)
{
    using namespace kelvra;
    KelvraEncryptedProfileProbe::prepareApplicationProcess();
    QApplication::setApplicationVersion(KelvraUiConfig::version());
    const QStringList arguments = QApplication::arguments().mid(1);

    // A second launch brings the first one forward and ends.
    auto instance = std::make_unique<SingleInstance>(std::move(launch.lock));
    if (!instance->becomePrimary()) {
        if (SingleInstance::handOver(arguments)) {
            launch.exitCode = 0;
            return;
        }
        SystemLog("Application").error(QStringLiteral("another Kelvra is running but does not answer"));
        launch.exitCode = 1;
        return;
    }
    launch.program = std::make_unique<KelvraRunningProgram>(std::move(instance), launch.window, arguments);
}

// The program module's entry (KelvraProgramModule), called by kelvra's main() for every
// command line but the probe child's.

#include "ApplicationLibrary/account/KelvraAuthStorage.h"
#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraFontRegistration.h"
#include "ApplicationLibrary/home/KelvraHomeView.h"
#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "app/KelvraProgramModule.h"
#include "app/KelvraRunningProgram.h"
#include "Library/core/ProgramModule.h"
#include "Library/core/SharedInstance.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/SqliteDatabase.h"
#include "MacLibrary/FirstPaintReport.h"
#include "MacLibrary/LaunchArguments.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int kelvraProgramMain(int argc, char** argv)
{
    using namespace kelvra;
    // A description or the version needs no display and shows nothing.
    QStringList given;
    for (int index = 1; index < argc; ++index) {
        given.append(QString::fromLocal8Bit(argv[index]));
    }
    const LaunchArguments asked = LaunchArguments::parse(given);
    if (asked.help || asked.version) {
        const QString text = asked.help ? LaunchArguments::usage() : QStringLiteral("Kelvra %1\n").arg(KelvraUiConfig::versionFull());
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    KelvraEncryptedProfileProbe::prepareApplicationProcess();
    // The preferences' database outlives the application: the windows it ends last still
    // write preferences as they go.
    const SharedInstance<SqliteDatabase>::Installed<> database;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra"));
    QApplication::setApplicationVersion(KelvraUiConfig::version());
    // The desktop entry's name: the desktop matches windows and notifications to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.holvrenta.kelvra"));
    // The home is named as the useful screen when it is made, which may come after the
    // first frame of its window, and as complete once the start has shown everything.
    FirstPaintReport::installFromEnvironment(FirstPaintReport::Lines::firstFrameScreenAndCompletion);
    // No screen waits for its background's texture: it shows the texture's light until then.
    KelvraAppBackground::setMakesPicturesAside(true);
    const QStringList arguments = QApplication::arguments().mid(1);

    // A second launch brings the first one forward and ends.
    auto instance = std::make_unique<SingleInstance>(SingleInstanceLock::take());
    if (!instance->becomePrimary()) {
        if (SingleInstance::handOver(arguments)) {
            return 0;
        }
        SystemLog("Application").error(QStringLiteral("another Kelvra is running but does not answer"));
        return 1;
    }
    // The keyring's first answer (its library, the bus, the session) takes a while: the
    // session is read while the fonts are registered and the home's faces loaded, not after.
    const SharedInstance<SecretStore>::Installed<> secrets;
    KelvraAuthStorage::readAhead();
    KelvraFontRegistration::ensureRegistered();
    KelvraHomeView::prepareTextFaces();
    const KelvraRunningProgram program(std::move(instance), arguments);
    // The start-up (its longest wait, the splash's, is seven seconds) touched most of the
    // program's code once; what it needs from then on comes back at its next use.
    QTimer::singleShot(std::chrono::seconds(10), [] { ProgramModule::releaseCodePages(KelvraProgramModule::fileName); });
    return QApplication::exec();
}

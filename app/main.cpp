// The program's launch. It links only Qt Widgets and MacLibrary/launch: it shows the main
// window with the product background, and once that frame is on screen it loads the rest of
// the program (KelvraProgramModule) into the running event loop. The libraries the program
// needs, and its own size, no longer stand between the start and the first frame.

#include "ApplicationLibrary/probing/KelvraProbeProtocol.h"
#include "MacLibrary/launch/FirstPaint.h"
#include "MacLibrary/launch/FirstPaintReport.h"
#include "MacLibrary/launch/KelvraLaunch.h"
#include "MacLibrary/launch/KelvraMainWindowFrame.h"
#include "MacLibrary/launch/KelvraProgramModule.h"
#include "MacLibrary/launch/LaunchArguments.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

namespace {

using namespace kelvra;

// A window the desktop never exposes (another workspace, a slow compositor) must not hold
// the program back: it loads after this long without a frame.
constexpr std::chrono::milliseconds kFrameWait(250);

KelvraProgramModule loadOrExplain(QWidget* window)
{
    try {
        return KelvraProgramModule::load();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Kelvra cannot load its program: %s\n", error.what());
        if (window) {
            QMessageBox::critical(window, QStringLiteral("Kelvra"), QStringLiteral("Kelvra cannot load its program:\n%1").arg(QString::fromLocal8Bit(error.what())));
        }
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The profile-probe child runs none of the application: no Qt application, no window.
    if (KelvraEncryptedProfileProbe::isProbeChildInvocation(argc, argv)) {
        loadOrExplain(nullptr).runProbeChild();
    }

    // A description or the version needs no display and shows nothing.
    QStringList given;
    for (int index = 1; index < argc; ++index) {
        given.append(QString::fromLocal8Bit(argv[index]));
    }
    const LaunchArguments asked = LaunchArguments::parse(given);
    if (asked.help || asked.version) {
        const QString text = asked.help ? LaunchArguments::usage() : QStringLiteral("Kelvra %1 (%2)\n").arg(QStringLiteral(KELVRA_VERSION_NAME), QStringLiteral(KELVRA_BUILD_NUMBER_TEXT));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvra"));
    // The desktop entry's name: the desktop matches windows and notifications to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.holvrenta.kelvra"));
    FirstPaintReport::installFromEnvironment();

    KelvraLaunch launch;
    launch.lock = SingleInstanceLock::take();
    // A later launch hands over to the running one and shows nothing; a launch at login
    // leaves it to the program whether the window shows.
    const bool showWindow = launch.lock.state() != SingleInstanceLock::State::heldByAnother
        && !LaunchArguments::parse(QApplication::arguments().mid(1)).launchedAtLogin;
    if (showWindow) {
        launch.window = KelvraMainWindowFrame::make();
        launch.window->show();
    }

    bool started = false;
    const auto start = [&launch, &started] {
        if (std::exchange(started, true)) {
            return;
        }
        loadOrExplain(launch.window).start(launch);
        if (!launch.program) {
            QApplication::exit(launch.exitCode);
        }
    };
    if (showWindow) {
        FirstPaint::then([start](QSize) { start(); });
        QTimer::singleShot(kFrameWait, start);
    } else {
        QTimer::singleShot(0, start);
    }
    const int status = QApplication::exec();
    launch.program.reset();
    delete launch.window.data();
    return status;
}

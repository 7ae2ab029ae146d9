// kelvra-demo-remote-engine: the demo's "other machine". In its own KELVRA_HOME it stores a
// demo engine profile, starts kelvra-system with it (remote control on, as the environment
// that scripts/run sets up says) and keeps the tunnel running until it is told to stop.
// It writes a line to --ready-file once the engine runs.

#include "Library/core/SystemLog.h"
#include "Library/core/Error.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/KelvraPlatformInstances.h"
#include "Library/storage/SqliteDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <QCoroTask>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const kelvra::SystemLog kMainLog("DemoRemoteEngine");
int gSignalPipe[2] = { -1, -1 };

// A direct-only engine: a selector and clash modes to steer, nothing to connect to.
const char* const kConfiguration = R"({
  "log": {"level": "info"},
  "outbounds": [
    {"type": "selector", "tag": "proxy", "outbounds": ["direct"], "default": "direct"},
    {"type": "direct", "tag": "direct"}
  ],
  "route": {
    "rules": [{"clash_mode": "Direct", "outbound": "direct"}, {"clash_mode": "Global", "outbound": "proxy"}],
    "final": "proxy"
  },
  "experimental": {"clash_api": {"default_mode": "Rule"}}
})";

void selectDemoProfile()
{
    using namespace kelvra;
    std::optional<Profile> profile = ProfileManager::blocking::getByName(QStringLiteral("Demo remote engine"));
    if (!profile) {
        Profile created;
        created.id = ProfileManager::blocking::nextID();
        created.name = QStringLiteral("Demo remote engine");
        created.path = QStringLiteral("configs/config_%1.json").arg(*created.id);
        profile = ProfileManager::blocking::create(created);
    }
    profile->write(QString::fromUtf8(kConfiguration));
    SharedPreferences::selectedProfileID.set(*profile->id);
}

QCoro::Task<void> serve(QString readyFile)
{
    try {
        selectDemoProfile();
        kelvra::ExtensionProfile* profile = co_await kelvra::ExtensionProfile::connect({});
        if (!profile) {
            throw std::runtime_error("no tunnel profile");
        }
    } catch (const std::exception& error) {
        kMainLog.error(QStringLiteral("the demo remote engine did not start: %1").arg(kelvra::describeError(error)));
        QCoreApplication::exit(1);
        co_return;
    }
    QFile ready(readyFile);
    if (ready.open(QIODevice::WriteOnly)) {
        ready.write("running\n");
    }
}

QCoro::Task<void> stop()
{
    try {
        co_await kelvra::ExtensionProfile::stopAll();
    } catch (const std::exception& error) {
        kMainLog.warning(QStringLiteral("stopping the demo remote engine: %1").arg(kelvra::describeError(error)));
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    // Outlives the application: what it ends last may still write preferences.
    const kelvra::SharedInstance<kelvra::SqliteDatabase>::Installed<> database;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvra-demo-remote-engine"));
    const kelvra::KelvraPlatformInstances platform;
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("ready-file"), QStringLiteral("Written once the engine runs."), QStringLiteral("path") });
    parser.process(app);
    if (qEnvironmentVariableIsEmpty("KELVRA_HOME")) {
        kMainLog.error(QStringLiteral("KELVRA_HOME must name the remote engine's own home"));
        return 2;
    }
    // SIGTERM and SIGINT stop the tunnel before the program ends.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) {
        return 1;
    }
    for (int signal : { SIGTERM, SIGINT }) {
        std::signal(signal, [](int) {
            const char byte = 1;
            (void)!::write(gSignalPipe[0], &byte, 1);
        });
    }
    QSocketNotifier notifier(gSignalPipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&notifier] {
        notifier.setEnabled(false);
        stop();
    });
    QTimer::singleShot(0, &app, [&parser] { serve(parser.value(QStringLiteral("ready-file"))); });
    return QCoreApplication::exec();
}

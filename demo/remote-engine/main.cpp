// kelvra-demo-remote-engine: the demo's "other machine". In its own KELVRA_HOME it stores a
// demo engine profile, starts kelvra-system with it (remote control on, as the environment
// that scripts/run sets up says) and keeps the tunnel running until it is told to stop.
//
// Remote control listens on KELVRA_REMOTE_CONTROL_LISTEN, or on a free port of the same host
// when another program holds that one. Once a remote controller can reach the engine (TLS
// verified against KELVRA_REMOTE_CA_FILE, the stored secret accepted), the engine's URL is
// written to --ready-file; when it cannot, nothing is written, the reason goes to standard
// error and the program ends with status 3.

#include "Library/core/AtomicFile.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/Profile.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/RemoteServer.h"
#include "Library/storage/SecretStore.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/KelvraPlatformInstances.h"
#include "Library/tunnel/RemoteControlSettings.h"
#include "Library/tunnel/TunnelSocket.h"
#include "Library/storage/SqliteDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>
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
        created.path = Profile::ownContentPath(*created.id);
        profile = ProfileManager::blocking::create(created);
    }
    profile->write(QString::fromUtf8(kConfiguration));
    SharedPreferences::selectedProfileID.set(*profile->id);
}

QCoro::Task<void> stop(int status)
{
    try {
        co_await kelvra::ExtensionProfile::stopAll();
    } catch (const std::exception& error) {
        kMainLog.warning(QStringLiteral("stopping the demo remote engine: %1").arg(kelvra::describeError(error)));
    }
    QCoreApplication::exit(status);
}

// The URL remote control will listen on: the configured address, or the same host with a
// port no other program holds. kelvra-system reads the address from the environment, so
// the one chosen here is put back there before it starts. Throws when no port of that host
// can be had.
kelvra::RemoteServer listenAddress()
{
    const QString configured = kelvra::RemoteControlSettings::listenAddress();
    if (configured.isEmpty()) {
        throw std::runtime_error("KELVRA_REMOTE_CONTROL_LISTEN names no host:port");
    }
    kelvra::RemoteServer server;
    server.url = kelvra::RemoteServer::validateURL(QStringLiteral("https://") + configured);
    const QHostAddress host(server.host().remove(QLatin1Char('[')).remove(QLatin1Char(']')));
    if (host.isNull()) {
        throw std::runtime_error(QStringLiteral("%1 does not name an IP address").arg(configured).toStdString());
    }
    QTcpServer probe;
    if (!probe.listen(host, server.port())) {
        // Another demo, or any other program, holds the port: the system picks a free one.
        if (probe.serverError() != QAbstractSocket::AddressInUseError || !probe.listen(host, 0)) {
            throw std::runtime_error(QStringLiteral("cannot listen on %1: %2").arg(configured, probe.errorString()).toStdString());
        }
        kMainLog.info(QStringLiteral("%1 is taken; remote control takes port %2").arg(configured).arg(probe.serverPort()));
        server.url = QStringLiteral("https://%1:%2").arg(server.host()).arg(probe.serverPort());
    }
    probe.close();
    qputenv("KELVRA_REMOTE_CONTROL_LISTEN", QStringLiteral("%1:%2").arg(server.host()).arg(server.port()).toUtf8());
    return server;
}

// What a remote controller does first: the TLS handshake, verified, and the stored secret.
// A port taken by another program in the meantime, or a listener that stayed off, fails here.
QCoro::Task<void> reachAsAController(kelvra::RemoteServer server)
{
    const auto secret = kelvra::SecretStore::shared().read(kelvra::RemoteControlSettings::secretService(),
        kelvra::RemoteControlSettings::secretAccount());
    if (secret.status != kelvra::SecretStore::Status::ok || secret.data.isEmpty()) {
        throw std::runtime_error("no secret is stored (kelvra-system --set-remote-control-secret)");
    }
    server.secret = QString::fromUtf8(secret.data);
    co_await kelvra::TunnelSocket::connectToRemote(server, std::chrono::seconds(10));
}

QCoro::Task<void> serve(QString readyFile)
{
    kelvra::RemoteServer server;
    try {
        server = listenAddress();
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
    std::optional<QString> unreachable;
    try {
        co_await reachAsAController(server);
    } catch (const std::exception& error) {
        unreachable = kelvra::describeError(error);
    }
    if (unreachable) {
        kMainLog.error(QStringLiteral("remote control could not start on %1: %2").arg(server.url, *unreachable));
        co_await stop(3);
        co_return;
    }
    try {
        kelvra::AtomicFile::write(readyFile, server.url.toUtf8() + "\n", kelvra::AtomicFile::Access::ownerOnly);
    } catch (const std::exception& error) {
        kMainLog.error(QStringLiteral("cannot write %1: %2").arg(readyFile, kelvra::describeError(error)));
    }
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
    parser.addOption({ QStringLiteral("ready-file"), QStringLiteral("Gets the engine's URL once a remote controller can reach it."), QStringLiteral("path") });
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
        stop(0);
    });
    QTimer::singleShot(0, &app, [&parser] { serve(parser.value(QStringLiteral("ready-file"))); });
    return QCoreApplication::exec();
}

// Entry of kelvra-system, the tunnel host: the application starts it when a connection
// starts, and it ends when the tunnel stops. Started with --on-demand-at-login (by the user's
// session at login, while on-demand is on) it acts on the on-demand rules without the
// application.

#include "Library/core/Variant.h"
#include "Library/tunnel/KelvraPlatformInstances.h"
#include "Library/storage/SqliteDatabase.h"
#include "Library/tunnel/RemoteControlListener.h"
#include "Library/tunnel/RemoteControlSecret.h"
#include "extension/PacketTunnelProvider.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The remote-control secret comes on standard input, never as an argument that other users
// could read in the process list.
int setRemoteControlSecret()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        return 1;
    }
    QByteArray secret = input.readAll();
    while (secret.endsWith('\n') || secret.endsWith('\r')) {
        secret.chop(1);
    }
    if (const auto weakness = kelvra::RemoteControlSecret::weakness(secret)) {
        std::fprintf(stderr, "kelvra-system: %s\n", weakness->toLocal8Bit().constData());
        return 2;
    }
    return kelvra::RemoteControlListener::storeSecret(secret) ? 0 : 1;
}

// The new secret is shown once, on standard output, for the user to give the controlling
// application; it is kept nowhere but in the Secret Service.
int generateRemoteControlSecret()
{
    const QByteArray secret = kelvra::RemoteControlSecret::generate();
    if (!kelvra::RemoteControlListener::storeSecret(secret)) {
        return 1;
    }
    std::fprintf(stdout, "%s\n", secret.constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Started by the session at login, the host writes its log to a standard error that may
    // be a pipe nobody reads any more: a write there must fail, not end the host.
    std::signal(SIGPIPE, SIG_IGN);
    kelvra::Variant::useSystemExtension = true;
    // Outlives the application: what it ends last may still write preferences.
    const kelvra::SharedInstance<kelvra::SqliteDatabase>::Installed<> database;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvra-system"));
    const kelvra::KelvraPlatformInstances platform;
    if (argc == 2 && std::strcmp(argv[1], "--set-remote-control-secret") == 0) {
        return setRemoteControlSecret();
    }
    if (argc == 2 && std::strcmp(argv[1], "--generate-remote-control-secret") == 0) {
        return generateRemoteControlSecret();
    }
    kelvra::PacketTunnelProvider provider;
    if (argc == 2 && std::strcmp(argv[1], "--on-demand-at-login") == 0) {
        return provider.run(kelvra::ExtensionProvider::Launch::atLogin);
    }
    return provider.run();
}

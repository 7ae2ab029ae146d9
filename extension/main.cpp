// Entry of kelvra-system, the tunnel host: the application starts it when a connection
// starts, and it ends when the tunnel stops.

#include "Library/core/Variant.h"
#include "Library/tunnel/RemoteControlListener.h"
#include "extension/PacketTunnelProvider.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>

int main(int argc, char** argv)
{
    kelvra::Variant::useSystemExtension = true;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvra-system"));
    // The remote-control secret comes on standard input, never as an argument that other
    // users could read in the process list.
    if (argc == 2 && std::strcmp(argv[1], "--set-remote-control-secret") == 0) {
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            return 1;
        }
        QByteArray secret = input.readAll();
        while (secret.endsWith('\n') || secret.endsWith('\r')) {
            secret.chop(1);
        }
        if (secret.isEmpty()) {
            return 2;
        }
        return kelvra::RemoteControlListener::storeSecret(secret) ? 0 : 1;
    }
    kelvra::PacketTunnelProvider provider;
    return provider.run();
}

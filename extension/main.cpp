// Entry of kelvra-system, the tunnel host: the application starts it when a connection
// starts, and it ends when the tunnel stops.

#include "Library/core/Variant.h"
#include "extension/PacketTunnelProvider.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    kelvra::Variant::useSystemExtension = true;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvra-system"));
    kelvra::PacketTunnelProvider provider;
    return provider.run();
}

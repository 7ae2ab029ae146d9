/*
 * Turns an interface kind into a fixed lower-case word.
 */
#include "Library/network/NetworkFacts.h"

namespace kelvra {

QString NetworkFacts::kindName(NetworkInterfaceKind kind)
{
    // With no default label, compilers can warn when a new kind is not handled.
    switch (kind) {
    case NetworkInterfaceKind::ethernet:
        return QStringLiteral("ethernet");
    case NetworkInterfaceKind::wifi:
        return QStringLiteral("wifi");
    case NetworkInterfaceKind::other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace kelvra

/*
 * Maps a mode to a fixed, untranslated word; a value outside the named modes falls past the switch
 * and gives a null string.
 */
#include "ApplicationLibrary/home/KelvraConnectButtonMode.h"

namespace kelvra {

QString journalName(KelvraConnectButtonMode mode)
{
    switch (mode) {
    case KelvraConnectButtonMode::connect:
        return QStringLiteral("connect");
    case KelvraConnectButtonMode::disconnect:
        return QStringLiteral("disconnect");
    case KelvraConnectButtonMode::disabled:
        return QStringLiteral("disabled");
    case KelvraConnectButtonMode::transition:
        return QStringLiteral("transition");
    }
    return {};
}

} // namespace kelvra

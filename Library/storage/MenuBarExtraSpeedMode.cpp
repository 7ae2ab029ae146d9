/*
 * Turns the stored integer into a tray speed mode, gives each mode its settings label and lists
 * the modes on offer.
 */
#include "Library/storage/MenuBarExtraSpeedMode.h"

namespace kelvra::MenuBarExtraSpeedModes {

MenuBarExtraSpeedMode fromStored(qint64 stored)
{
    switch (stored) {
    case 0:
        return MenuBarExtraSpeedMode::iconOnly;
    case 2:
        return MenuBarExtraSpeedMode::oneLine;
    // A stored 1 lands here together with unknown values such as 7.
    default:
        return MenuBarExtraSpeedMode::twoLines;
    }
}

QString displayName(MenuBarExtraSpeedMode mode)
{
    switch (mode) {
    case MenuBarExtraSpeedMode::iconOnly:
        return QStringLiteral("Disabled");
    case MenuBarExtraSpeedMode::oneLine:
        return QStringLiteral("Total Speed");
    case MenuBarExtraSpeedMode::twoLines:
        // Leaves the switch so that the return below also answers for a value outside the
        // enumeration.
        break;
    }
    return QStringLiteral("Upload and Download Speed");
}

QList<MenuBarExtraSpeedMode> all()
{
    return { MenuBarExtraSpeedMode::iconOnly, MenuBarExtraSpeedMode::twoLines, MenuBarExtraSpeedMode::oneLine };
}

} // namespace kelvra::MenuBarExtraSpeedModes

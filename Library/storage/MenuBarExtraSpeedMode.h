#pragma once
// What the tray item shows beside its icon, stored as an integer preference
// (SharedPreferences::menuBarExtraSpeedMode).

#include <QList>
#include <QString>

namespace kelvra {

enum class MenuBarExtraSpeedMode : int {
    iconOnly = 0, // no speed
    twoLines = 1, // upload above download
    oneLine = 2,  // upload and download together
};

namespace MenuBarExtraSpeedModes {

// The mode of a stored value: 0 and 2 as they are, anything else (an old or foreign value)
// the default of two lines.
MenuBarExtraSpeedMode fromStored(qint64 stored);
// The English name the settings page offers (a key of its word tables).
QString displayName(MenuBarExtraSpeedMode mode);
QList<MenuBarExtraSpeedMode> all();

} // namespace MenuBarExtraSpeedModes

} // namespace kelvra

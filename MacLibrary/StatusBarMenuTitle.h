#pragma once
// Titles made of outside text (tags, profile and region names) for the tray's menus: a tab
// would open the menu's second column and "&" would mark a mnemonic, so tabs become spaces
// and "&" stays an ampersand.

#include <QString>

namespace kelvra::StatusBarMenuTitle {

QString from(const QString& text);

} // namespace kelvra::StatusBarMenuTitle

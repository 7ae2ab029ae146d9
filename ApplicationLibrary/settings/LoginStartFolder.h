#pragma once
// Where the user's session looks for what starts at login: $XDG_CONFIG_HOME/<relative>
// (~/.config when that is unset or not absolute), or <KELVRA_HOME>/<relative> when KELVRA_HOME
// is set, so tests and demos never touch the machine's own.

#include <QString>

namespace kelvra {

QString loginStartFolder(const QString& relative);

} // namespace kelvra

#pragma once
// Kelvra's own programs, which per-application rules may not target: a rule for the
// application or the tunnel host could cut the tunnel's own traffic or the control of it.

#include <QString>

namespace kelvra::KelvraAppFilterProtection {

// True for the identifiers of Kelvra's own components: the desktop-file ids "kelvra.desktop",
// "kelvra-system.desktop", "com.holvrenta.kelvra.desktop" and "com.holvrenta.kelvra.system.desktop",
// and the same names without ".desktop".
bool isProtectedBundle(const QString& identifier);

// True when the path names the executable "kelvra" or "kelvra-system" (by its last path
// component, before or after resolving symbolic links), or the same file as the program
// now running.
bool isProtectedExecutable(const QString& path);

} // namespace kelvra::KelvraAppFilterProtection

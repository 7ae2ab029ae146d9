#pragma once
// Where the program is expected to be installed. Empty (no rule) by default; a packager or a
// test sets KELVRA_INSTALL_DIR to make the set-up gate, the close policy and the engine
// window's location check insist that the program runs directly from that folder. Nothing
// ever moves or deletes the program because of it.

#include <QString>

namespace kelvra::InstallLocation {

// The configured install folder (canonical when it exists), or empty when none is set.
QString requiredDirectory();
// The folder holding the running program (canonical).
QString programDirectory();
// True when an install folder is configured and the program does not sit directly in it.
bool isOutsideRequiredDirectory();

} // namespace kelvra::InstallLocation

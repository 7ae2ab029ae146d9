#pragma once
// What follows a stored change of an engine profile: when it is the selected profile and the
// tunnel runs, the running engine reloads it, so the change applies without a reconnect.

#include "Library/storage/Profile.h"

#include <QCoroTask>

namespace kelvra {

class ExtensionEnvironments;

// Throws what the reload throws.
QCoro::Task<void> onProfileUpdated(Profile profile, ExtensionEnvironments& environments);

} // namespace kelvra

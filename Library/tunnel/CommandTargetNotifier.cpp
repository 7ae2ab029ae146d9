/*
 * Gives access to the program's one notifier, which SharedInstance looks up by name.
 */
#include "Library/tunnel/CommandTargetNotifier.h"

#include "Library/core/SharedInstance.h"

namespace kelvra {

CommandTargetNotifier& CommandTargetNotifier::shared() { return SharedInstance<CommandTargetNotifier>::get("CommandTargetNotifier"); }

} // namespace kelvra

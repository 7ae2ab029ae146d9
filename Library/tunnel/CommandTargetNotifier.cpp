#include "Library/tunnel/CommandTargetNotifier.h"

namespace kelvra {

CommandTargetNotifier& CommandTargetNotifier::shared()
{
    // Never destroyed: clients may still disconnect from it while the process ends.
    static auto* instance = new CommandTargetNotifier();
    return *instance;
}

} // namespace kelvra

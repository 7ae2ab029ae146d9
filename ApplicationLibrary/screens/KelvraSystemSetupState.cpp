/*
 * Answers by exclusion for the gate and by match for the helper.
 */
#include "ApplicationLibrary/screens/KelvraSystemSetupState.h"

namespace kelvra {

bool KelvraSystemSetupState::gateVisible() const
{
    const auto kind = extensionState.kind();
    // Checking does not raise the gate, so it stays down until a state other than active is known.
    return kind != KelvraExtensionSetupState::Kind::checking && kind != KelvraExtensionSetupState::Kind::active;
}

bool KelvraSystemSetupState::helperReminderNeeded() const
{
    return helperAvailable
        && (helperState == KelvraHelperSetupState::requiresApproval || helperState == KelvraHelperSetupState::notRegistered);
}

} // namespace kelvra

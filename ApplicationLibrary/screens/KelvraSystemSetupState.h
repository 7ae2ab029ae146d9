#pragma once
// What the system-setup monitor publishes: the tunnel service's state and the root helper's,
// with the tests every reader applies to them.

#include "ApplicationLibrary/screens/KelvraExtensionSetupState.h"
#include "ApplicationLibrary/screens/KelvraHelperSetupState.h"

#include <QMetaType>

namespace kelvra {

struct KelvraSystemSetupState {
    KelvraExtensionSetupState extensionState;
    KelvraHelperSetupState helperState = KelvraHelperSetupState::unknown;
    // False when this build has no root helper at all: there is then nothing the user could
    // turn on, so no reader may ask them to.
    bool helperAvailable = true;

    // The extension is not active yet, so the monitor keeps polling.
    bool needsPolling() const { return extensionState.kind() != KelvraExtensionSetupState::Kind::active; }
    // The extension needs the user: the gate covers the content exactly then.
    bool gateVisible() const;
    // The helper exists and waits for the user to allow or register it.
    bool helperReminderNeeded() const;

    bool operator==(const KelvraSystemSetupState& other) const = default;
};

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::KelvraSystemSetupState)

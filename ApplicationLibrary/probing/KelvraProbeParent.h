#pragma once
// One child run of the probe parent: create the working directory, start the child with
// the request, read and judge its frames until it has ended (terminating it at the
// watchdog's time, on too much output or when talking to it fails), fill in the profiles
// without a result and remove the directory. Blocks its thread for the child's whole run.

#include "ApplicationLibrary/probing/ChildState.h"
#include "ApplicationLibrary/probing/KelvraProbeLimits.h"

namespace kelvra::KelvraProbeParent {

KelvraEncryptedProfileProbe::ProbeResults launchChild(const QString& interfaceName, KelvraEncryptedProfileProbe::ChildState& state,
    const QString& executable, const KelvraProbeParentLimits& limits);

} // namespace kelvra::KelvraProbeParent

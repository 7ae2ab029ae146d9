#pragma once
// The platform's one-per-run instances that app/ builds at start-up, built the same way for a
// test or benchmark program and installed while this object lives: the tunnel's one
// operation at a time, the tunnel configuration and the installation stand-ins. A test that wants fresh ones installs
// its own over these with SharedInstance::Scope.

#include "Library/core/SharedInstance.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/HelperServiceManager.h"
#include "Library/tunnel/SystemExtension.h"
#include "Library/tunnel/VPNOperationCoordinator.h"

namespace kelvra::test {

struct PlatformInstances {
    SharedInstance<VPNOperationCoordinator>::Installed<> operations;
    SharedInstance<ExtensionProfile>::Installed<> profile;
    SharedInstance<HelperServiceManager>::Installed<> rootHelper;
    SharedInstance<SystemExtension>::Installed<> systemExtension;
};

} // namespace kelvra::test

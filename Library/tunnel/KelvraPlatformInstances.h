#pragma once
// The platform's one-per-program instances, built together at a program's start (app/,
// kelvra-system, a test or benchmark program, the demo's second engine) and installed as
// the shared ones while this object lives: the secrets (on the Secret Service until a test
// picks the in-memory keyring), the tunnel state files, the tunnel's one operation at a
// time, the tunnel configuration and the installation stand-ins. A test that wants fresh
// ones installs its own over these with SharedInstance::Scope. The database
// (SqliteDatabase) is not among them: a program builds it before its Qt application, as
// what the application ends last (its windows) still writes preferences.

#include "Library/core/SharedInstance.h"
#include "Library/storage/KelvraTunnelStateStore.h"
#include "Library/storage/SecretStore.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/HelperServiceManager.h"
#include "Library/tunnel/SystemExtension.h"
#include "Library/tunnel/VPNOperationCoordinator.h"

#include <optional>

namespace kelvra {

struct KelvraPlatformInstances {
    KelvraPlatformInstances() { secrets.emplace(); }
    // For a program that built its secret store itself, earlier in its start (to read the
    // session ahead while it registers its fonts): that one stays the shared one.
    struct SecretsBuiltEarlier {};
    explicit KelvraPlatformInstances(SecretsBuiltEarlier) {}

    std::optional<SharedInstance<SecretStore>::Installed<>> secrets;
    SharedInstance<KelvraTunnelStateStore>::Installed<> tunnelState;
    SharedInstance<VPNOperationCoordinator>::Installed<> operations;
    SharedInstance<ExtensionProfile>::Installed<> profile;
    SharedInstance<HelperServiceManager>::Installed<> rootHelper;
    SharedInstance<SystemExtension>::Installed<> systemExtension;
};

} // namespace kelvra

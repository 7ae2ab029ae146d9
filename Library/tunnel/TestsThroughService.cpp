/*
 * Asks for the remote server first and the profile's status second, and keeps no state, so an
 * answer holds only for the moment of the call.
 */
#include "Library/tunnel/TestsThroughService.h"

#include "Library/tunnel/ExtensionEnvironments.h"

namespace kelvra {

bool profileCarriesTests(const ExtensionProfile* profile)
{
    if (!profile) {
        return false;
    }
    const TunnelStatus status = profile->status();
    return status == TunnelStatus::connected || status == TunnelStatus::reasserting;
}

bool testsThroughService(const ExtensionEnvironments& environments)
{
    return environments.currentRemoteServer().has_value() || profileCarriesTests(environments.extensionProfile());
}

} // namespace kelvra

#include "ApplicationLibrary/regions/KelvraRegionEnvironment.h"

#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/TunnelStatus.h"

#include <QCoreApplication>

namespace kelvra {
namespace {

QCoro::Task<bool> installedTunnelIdle()
{
    ExtensionProfile* profile = co_await ExtensionProfile::load();
    if (!profile) {
        co_return true;
    }
    const TunnelStatus status = profile->status();
    co_return status == TunnelStatus::disconnected || status == TunnelStatus::invalid;
}

KelvraRegionEnvironment filled(KelvraRegionEnvironment environment)
{
    if (!environment.measureProfiles) {
        environment.measureProfiles = [](QList<KelvraServerProfile> profiles, QString batchID, QString generation,
                                          KelvraRegionEnvironment::ResultCallback onResult, CancellationToken cancellation) {
            return KelvraEncryptedProfileProbe::measureProfiles(std::move(profiles), std::move(batchID), std::move(generation),
                std::move(onResult), std::move(cancellation));
        };
    }
    if (!environment.tunnelIdle) {
        environment.tunnelIdle = installedTunnelIdle;
    }
    if (!environment.launchArguments) {
        environment.launchArguments = [] { return QCoreApplication::arguments(); };
    }
    return environment;
}

KelvraRegionEnvironment& current()
{
    static KelvraRegionEnvironment environment = filled({});
    return environment;
}

} // namespace

const KelvraRegionEnvironment& KelvraRegionEnvironment::installed() { return current(); }

void KelvraRegionEnvironment::install(KelvraRegionEnvironment environment) { current() = filled(std::move(environment)); }

} // namespace kelvra

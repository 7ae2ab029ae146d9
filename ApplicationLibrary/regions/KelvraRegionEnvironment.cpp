/*
 * Gives an environment that came without a latency probe or a source of launch arguments the real
 * ones, so its users can call both without testing for an empty function.
 */
#include "ApplicationLibrary/regions/KelvraRegionEnvironment.h"

#include "ApplicationLibrary/probing/KelvraEncryptedProfileProbe.h"

#include <QCoreApplication>

namespace kelvra {

KelvraRegionEnvironment KelvraRegionEnvironment::filled() const
{
    KelvraRegionEnvironment environment = *this;
    if (!environment.measureProfiles) {
        environment.measureProfiles = [](QList<KelvraServerProfile> profiles, QString batchID, QString generation,
                                          ResultCallback onResult, CancellationToken cancellation) {
            return KelvraEncryptedProfileProbe::measureProfiles(std::move(profiles), std::move(batchID), std::move(generation),
                std::move(onResult), std::move(cancellation));
        };
    }
    if (!environment.launchArguments) {
        // Reads the arguments at each call, not while filling.
        environment.launchArguments = [] { return QCoreApplication::arguments(); };
    }
    return environment;
}

} // namespace kelvra

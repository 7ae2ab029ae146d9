/*
 * Turns the engine's optional check error into an exception, directly or as a closure to run
 * later.
 */
#include "ApplicationLibrary/profiles/ProfileConfigurationCheck.h"

#include "Library/engine/ZovavuCheckConfig.h"

namespace kelvra {

void checkConfiguration(const QString& configuration)
{
    if (std::optional<ZovavuError> error = ZovavuCheckConfig(configuration)) {
        throw *error;
    }
}

std::function<void()> checkConfigurationTask(QString configuration)
{
    // The closure owns its text, so the caller's string need not outlive the call.
    return [configuration = std::move(configuration)] { checkConfiguration(configuration); };
}

} // namespace kelvra

#include "MacLibrary/LaunchArguments.h"

namespace kelvra {

LaunchArguments LaunchArguments::parse(const QStringList& arguments)
{
    LaunchArguments parsed;
    for (const QString& argument : arguments) {
        if (argument == loginSwitch) {
            parsed.launchedAtLogin = true;
        } else if (argument == engineWindowSwitch) {
            parsed.engineWindow = true;
        } else if (!argument.startsWith(QLatin1Char('-')) && !argument.isEmpty()) {
            parsed.targets.append(argument);
        }
    }
    return parsed;
}

} // namespace kelvra

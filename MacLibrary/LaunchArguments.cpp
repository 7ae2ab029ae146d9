/*
 * Sorts the arguments of a launch into flags and things to open, in a single pass that acts on
 * none of them, and holds the help text.
 */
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
        } else if (argument == helpSwitch || argument == QLatin1String("-h")) {
            parsed.help = true;
        } else if (argument == versionSwitch) {
            // Whatever is left and starts with a dash is dropped, as are empty arguments. For
            // example, "--engine-window a.json -x b.json" sets engineWindow and leaves the targets
            // a.json and b.json in that order.
            parsed.version = true;
        } else if (!argument.startsWith(QLatin1Char('-')) && !argument.isEmpty()) {
            parsed.targets.append(argument);
        }
    }
    return parsed;
}

// The switches are spelled out again in this text, so a change to one of the constants has to be
// made here too.
QString LaunchArguments::usage()
{
    return QStringLiteral(
        "Usage: kelvra [options] [link or file…]\n"
        "\n"
        "Kelvra, a VPN client. A second start hands its arguments to the running Kelvra and ends.\n"
        "\n"
        "Options:\n"
        "  --engine-window       open the engine's window (dashboard, profiles, logs, settings, tools)\n"
        "  --launched-at-login   started by the desktop at login: the window stays hidden when the\n"
        "                        tray icon is kept in the background\n"
        "  --version             print the version and end\n"
        "  -h, --help            print this help and end\n"
        "\n"
        "Links (kelvra://…) and profile files given as arguments open in the engine's window.\n"
        "\n"
        "Environment: KELVRA_HOME roots every folder of Kelvra (a separate home for tests and demos).\n");
}

} // namespace kelvra

#pragma once
// What the command line of a launch asks for (the program name left out).

#include <QStringList>

namespace kelvra {

struct LaunchArguments {
    static inline const QString loginSwitch = QStringLiteral("--launched-at-login");
    static inline const QString engineWindowSwitch = QStringLiteral("--engine-window");
    static inline const QString helpSwitch = QStringLiteral("--help");
    static inline const QString versionSwitch = QStringLiteral("--version");

    // Started by the desktop's autostart entry at login.
    bool launchedAtLogin = false;
    // The desktop entry's action for the engine's main window.
    bool engineWindow = false;
    // Links (kelvra://…) and files to open, in order.
    QStringList targets;
    // Asked for the command line's description (--help, -h) or the version: the launch
    // prints it and ends, showing nothing.
    bool help = false;
    bool version = false;

    // What `kelvra --help` prints.
    static QString usage();

    // Options are recognised by exact text; other options (such as the region manager's
    // "-KELVRA_…" test modes) are left to their readers.
    static LaunchArguments parse(const QStringList& arguments);

    bool operator==(const LaunchArguments&) const = default;
};

} // namespace kelvra

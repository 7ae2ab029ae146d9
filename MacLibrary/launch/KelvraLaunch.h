#pragma once
// What the launch (app/main.cpp, which links only Qt Widgets and this folder) hands the
// program module once the window is on screen (KelvraProgramModule).

#include "MacLibrary/launch/SingleInstanceLock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace kelvra {

struct KelvraLaunch {
    // Taken before anything showed; held: this process is the one instance.
    SingleInstanceLock lock;
    // The main window (KelvraMainWindowFrame), already on screen; null when the launch
    // showed none (a launch at login, another instance running).
    QPointer<QWidget> window;
    // Set by the program: what runs until the event loop ends, destroyed before the Qt
    // application. Left empty: the program is done and the process ends with exitCode.
    std::unique_ptr<QObject> program;
    int exitCode = 0;
};

} // namespace kelvra

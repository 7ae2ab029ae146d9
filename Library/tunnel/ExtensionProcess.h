#pragma once
// Starting kelvra-system the way the operating system starts a tunnel extension.
//
// The program is looked up, in this order: the path in KELVRA_SYSTEM_BIN when set;
// "kelvra-system" beside the running program (an installed copy); and
// "../extension/kelvra-system" from the running program's folder (the build tree, where
// the application lives in app/).

#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QString>

#include <chrono>

namespace kelvra::ExtensionProcess {

// The program's path, or empty when none of the places holds an executable file.
QString executablePath();

// Returns when kelvra-system answers on the user's socket, starting it first when it
// does not. Throws TunnelError (launchFailed when it cannot be started or ends before it
// answers, timedOut when it does not answer within `timeout`) or CancelledError.
QCoro::Task<void> ensureRunning(CancellationToken token, std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace kelvra::ExtensionProcess

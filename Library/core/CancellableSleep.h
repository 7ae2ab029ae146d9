#pragma once
// A timed wait on the calling thread's event loop that a token can cut short.

#include "Library/core/CancellationToken.h"

#include <QCoroTask>

#include <chrono>

namespace kelvra {

// Throws CancelledError when the token is cancelled before or during the wait.
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancellationToken token = {});

} // namespace kelvra

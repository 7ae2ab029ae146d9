#pragma once
// One request to kelvra-system on a connection of its own (TunnelProtocol.h). Main thread;
// nothing blocks: the wait is a coroutine with a time-out.

#include "Library/core/CancellationToken.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>

namespace kelvra::ExtensionChannel {

constexpr std::chrono::milliseconds kDefaultTimeout { 5000 };

// Throws TunnelError (notRunning, timedOut, closed, foreignPeer), the host's error, or
// CancelledError.
QCoro::Task<QJsonObject> request(QString method, QJsonObject params = {}, std::chrono::milliseconds timeout = kDefaultTimeout,
    CancellationToken token = {});

} // namespace kelvra::ExtensionChannel

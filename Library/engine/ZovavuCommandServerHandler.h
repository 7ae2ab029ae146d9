#pragma once
// Requests the engine passes to the host of its command server. Called on the engine's
// thread; the defaults accept a request without acting on it.

#include "Library/engine/ZovavuSystemProxyStatus.h"

#include <QString>

namespace kelvra {

class ZovavuCommandServerHandler {
public:
    virtual ~ZovavuCommandServerHandler() = default;

    virtual ZovavuSystemProxyStatus getSystemProxyStatus() { return {}; }
    // Throws when the host cannot apply the change.
    virtual void setSystemProxyEnabled(bool enabled) { Q_UNUSED(enabled); }
    virtual void writeDebugMessage(const QString& message) { Q_UNUSED(message); }
};

} // namespace kelvra

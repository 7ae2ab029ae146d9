#pragma once
// The command-server handler of a temporary URL-test engine: it accepts the engine's
// requests without acting on them (no system proxy, no debug output).

#include "Library/engine/ZovavuCommandServerHandler.h"

namespace kelvra {

class URLTestServerHandler : public ZovavuCommandServerHandler {
public:
    ZovavuSystemProxyStatus getSystemProxyStatus() override { return {}; }
    void setSystemProxyEnabled(bool enabled) override { Q_UNUSED(enabled); }
    void writeDebugMessage(const QString& message) override { Q_UNUSED(message); }
};

} // namespace kelvra

#pragma once
// The platform interface of a temporary URL-test engine. Every outbound of its
// configuration is bound to an interface (or left to the system's routing), so the host
// prepares no sockets and offers no platform service.

#include "Library/engine/ZovavuPlatformInterface.h"

namespace kelvra {

class URLTestPlatformInterface : public ZovavuPlatformInterface {
public:
    bool usePlatformAutoDetectInterfaceControl() override { return false; }
    void autoDetectInterfaceControl(int socketDescriptor) override { (void)socketDescriptor; }
};

} // namespace kelvra

#pragma once
// Platform services the engine asks its host for. Called on the engine's thread.

namespace kelvra {

class ZovavuPlatformInterface {
public:
    virtual ~ZovavuPlatformInterface() = default;

    // When true, the engine hands every socket it opens for an outbound without a bound
    // interface to autoDetectInterfaceControl before connecting it.
    virtual bool usePlatformAutoDetectInterfaceControl() { return false; }
    // Prepares the socket (for example binds it to the physical interface); throws to
    // refuse the connection.
    virtual void autoDetectInterfaceControl(int socketDescriptor) { (void)socketDescriptor; }
};

} // namespace kelvra

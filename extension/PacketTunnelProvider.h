#pragma once
// The tunnel host's provider class: all of its work is done by the provider of Library.

#include "Library/tunnel/host/ExtensionProvider.h"

namespace kelvra {

class PacketTunnelProvider final : public ExtensionProvider {
public:
    using ExtensionProvider::ExtensionProvider;
};

} // namespace kelvra

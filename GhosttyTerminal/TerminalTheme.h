#pragma once
// The pair of configurations a terminal uses in the light and in the dark colour scheme,
// and the built-in default pair.

#include "GhosttyTerminal/TerminalConfiguration.h"

#include <cstddef>

namespace kelvra {

struct TerminalTheme {
    TerminalConfiguration light;
    TerminalConfiguration dark;

    static const TerminalConfiguration& defaultLightConfiguration();
    static const TerminalConfiguration& defaultDarkConfiguration();
    static const TerminalTheme& defaultTheme();

    friend bool operator==(const TerminalTheme&, const TerminalTheme&) = default;
};

size_t qHash(const TerminalTheme& theme, size_t seed = 0);

} // namespace kelvra

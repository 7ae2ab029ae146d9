#pragma once
// The built-in theme table as plain constant data (generated into GhosttyThemeTable.cpp by
// scripts/generate-terminal-themes.mjs), in catalog order: case-insensitive name order.

#include <cstddef>

namespace kelvra {

struct GhosttyThemeRecord {
    char name[31];
    // Background, foreground, cursor colour, cursor text, selection background, selection
    // foreground, then the palette 0 to 15; six hexadecimal digits each.
    char colors[22][7];
};

namespace GhosttyThemeTable {

inline constexpr std::size_t count = 485;
inline constexpr std::size_t paletteOffset = 6;
extern const GhosttyThemeRecord records[count];

} // namespace GhosttyThemeTable

} // namespace kelvra

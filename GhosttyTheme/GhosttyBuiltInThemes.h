#pragma once
// The built-in theme constants: each is built from its table record on first use, exactly
// once even under concurrent first use, and then kept unchanged for the life of the process.

#include "GhosttyTheme/GhosttyThemeDefinition.h"

#include <cstddef>

namespace kelvra::GhosttyBuiltInThemes {

// The constant at this table position (0-based), built first when needed.
const GhosttyThemeDefinition& constant(std::size_t index);

// A copy of it; copies share the constant's texts and palette.
GhosttyThemeDefinition copy(std::size_t index);

} // namespace kelvra::GhosttyBuiltInThemes

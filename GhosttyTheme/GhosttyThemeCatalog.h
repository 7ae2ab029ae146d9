#pragma once
// The built-in terminal colour themes: the whole list in case-insensitive name order, lookup
// by exact name, and search by name. The list is built once, on first use from any thread,
// and only read afterwards. (One accessor per theme is in GhosttyThemeConstants.h.)

#include "GhosttyTheme/GhosttyThemeDefinition.h"

#include <QString>

#include <optional>
#include <vector>

namespace kelvra::GhosttyThemeCatalog {

// The one shared list of all built-in themes; reading it copies nothing.
const std::vector<GhosttyThemeDefinition>& allThemes();

// A copy of the theme with exactly this name (case-sensitive, untrimmed), if any.
std::optional<GhosttyThemeDefinition> theme(const QString& named);

// Copies of the themes whose lower-cased name contains the lower-cased query, in catalog
// order; an empty query matches nothing.
std::vector<GhosttyThemeDefinition> search(const QString& query);

} // namespace kelvra::GhosttyThemeCatalog

/*
 * Gathers the built-in themes into one list and answers name queries by scanning it from the
 * front. The list is filled on the first call to allThemes(), which both lookups go through. Names
 * and queries pass through the same normalisation before they are compared.
 */
#include "GhosttyTheme/GhosttyThemeCatalog.h"

#include "GhosttyTheme/GhosttyBuiltInThemes.h"
#include "GhosttyTheme/GhosttyThemeTable.h"
#include "Library/core/CanonicalText.h"

namespace kelvra::GhosttyThemeCatalog {

const std::vector<GhosttyThemeDefinition>& allThemes()
{
    // Never released: the list lives as long as the process.
    static const std::vector<GhosttyThemeDefinition>* const list = [] {
        auto* themes = new std::vector<GhosttyThemeDefinition>;
        themes->reserve(GhosttyThemeTable::count);
        // Table order becomes catalog order, so the sorted order callers see rests on the table's
        // rows.
        for (std::size_t index = 0; index < GhosttyThemeTable::count; ++index) {
            themes->push_back(GhosttyBuiltInThemes::copy(index));
        }
        return themes;
    }();
    return *list;
}

std::optional<GhosttyThemeDefinition> theme(const QString& named)
{
    const QString wanted = CanonicalText::normalized(named);
    for (const GhosttyThemeDefinition& candidate : allThemes()) {
        if (CanonicalText::normalized(candidate.name) == wanted) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::vector<GhosttyThemeDefinition> search(const QString& query)
{
    const QString wanted = CanonicalText::normalized(query.toLower());
    const std::vector<GhosttyThemeDefinition>& themes = allThemes();
    std::vector<GhosttyThemeDefinition> found;
    // Every string contains the empty string, so without this exit an empty query would return the
    // whole catalog.
    if (wanted.isEmpty()) {
        return found;
    }
    for (const GhosttyThemeDefinition& candidate : themes) {
        if (CanonicalText::normalized(candidate.name.toLower()).contains(wanted)) {
            found.push_back(candidate);
        }
    }
    return found;
}

} // namespace kelvra::GhosttyThemeCatalog

/*
 * Turns rows of the theme table into theme objects on demand, with constant() running build()
 * under a once-flag per index and keeping the result in the matching slot.
 */
#include "GhosttyTheme/GhosttyBuiltInThemes.h"

#include "GhosttyTheme/GhosttyThemeTable.h"

#include <mutex>

namespace kelvra::GhosttyBuiltInThemes {

namespace {

std::once_flag guards[GhosttyThemeTable::count];
// Built once and never released, like the table they come from.
const GhosttyThemeDefinition* constants[GhosttyThemeTable::count] = {};

GhosttyThemeDefinition build(const GhosttyThemeRecord& record)
{
    const auto text = [&](std::size_t i) { return QString::fromLatin1(record.colors[i]); };
    GhosttyThemeDefinition::Palette palette;
    palette.reserve(16);
    for (std::size_t index = 0; index < 16; ++index) {
        palette.insert(qint64(index), text(GhosttyThemeTable::paletteOffset + index));
    }
    // Filled by position, so colours 0 to 5 must keep the struct's field order after the name.
    return { QString::fromLatin1(record.name), text(0), text(1), text(2), text(3), text(4), text(5), palette };
}

} // namespace

const GhosttyThemeDefinition& constant(std::size_t index)
{
    // A finished call_once also makes the slot's write visible to other threads, so the plain read
    // below needs no lock.
    std::call_once(guards[index], [index] {
        constants[index] = new GhosttyThemeDefinition(build(GhosttyThemeTable::records[index]));
    });
    return *constants[index];
}

GhosttyThemeDefinition copy(std::size_t index)
{
    return constant(index);
}

} // namespace kelvra::GhosttyBuiltInThemes

/*
 * Translates between level numbers and their names through one table.
 */
#include "Library/engine/ZovavuLogEntry.h"

#include <array>

namespace kelvra::ZovavuLogLevel {
namespace {
// The index is the level, so the order must match the header's constants.
const std::array<const char*, 7> kNames = { "panic", "fatal", "error", "warn", "info", "debug", "trace" };
}

std::optional<int> fromName(const QString& text)
{
    for (int level = 0; level < int(kNames.size()); ++level) {
        if (text == QLatin1String(kNames[level])) {
            return level;
        }
    }
    return std::nullopt;
}

QString name(int level)
{
    // A number outside the table reads as info.
    return level >= 0 && level < int(kNames.size()) ? QString::fromLatin1(kNames[level]) : QStringLiteral("info");
}

} // namespace kelvra::ZovavuLogLevel

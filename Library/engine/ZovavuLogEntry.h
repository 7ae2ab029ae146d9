#pragma once
// One line of the engine's log and the engine's level scale, where a smaller number is more
// severe (panic 0 … trace 6).

#include <QString>

#include <optional>

namespace kelvra {

namespace ZovavuLogLevel {
constexpr int panic = 0;
constexpr int fatal = 1;
constexpr int error = 2;
constexpr int warn = 3;
constexpr int info = 4;
constexpr int debug = 5;
constexpr int trace = 6;

// The level of a configuration's "log.level" name; nothing for an unknown name.
std::optional<int> fromName(const QString& name);
QString name(int level);
} // namespace ZovavuLogLevel

struct ZovavuLogEntry {
    int level = ZovavuLogLevel::info;
    QString message;

    bool operator==(const ZovavuLogEntry&) const = default;
};

} // namespace kelvra

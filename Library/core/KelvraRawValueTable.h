#pragma once
// The text raw values of a small enumeration, both ways; the raw values are also the
// enumeration's JSON values.

#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace kelvra {

template <typename Enum, std::size_t N>
struct KelvraRawValueTable {
    std::array<std::pair<Enum, const char*>, N> entries;

    QString rawValue(Enum value) const
    {
        for (const auto& [candidate, raw] : entries) {
            if (candidate == value) {
                return QString::fromLatin1(raw);
            }
        }
        return {};
    }

    std::optional<Enum> fromRawValue(const QString& text) const
    {
        for (const auto& [candidate, raw] : entries) {
            if (text == QLatin1String(raw)) {
                return candidate;
            }
        }
        return std::nullopt;
    }
};

} // namespace kelvra

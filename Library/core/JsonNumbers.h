#pragma once
// Reading a JSON number as a signed 64-bit integer without overflow: a value that is not a
// finite number within that range reads as absent.

#include <QtGlobal>

#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace kelvra::JsonNumbers {

enum class Fraction {
    // 443.9 reads as 443.
    truncate,
    // 443.9 reads as absent; 443.0 as 443.
    refuse,
};

// Absent for anything but a JSON number (texts included).
std::optional<qint64> int64(const nlohmann::json& value, Fraction fraction);

} // namespace kelvra::JsonNumbers

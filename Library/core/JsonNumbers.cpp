/*
 * Converts by the way nlohmann stores the number: unsigned, signed or floating point, each with
 * its own range check.
 */
#include "Library/core/JsonNumbers.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace kelvra::JsonNumbers {

std::optional<qint64> int64(const nlohmann::json& value, Fraction fraction)
{
    // Must come first: is_number_integer() is also true for unsigned values, and one above 2^63 -
    // 1 would wrap.
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        return number <= std::uint64_t(std::numeric_limits<qint64>::max()) ? std::optional(qint64(number)) : std::nullopt;
    }
    if (value.is_number_integer()) {
        return value.get<qint64>();
    }
    if (!value.is_number_float()) {
        return std::nullopt;
    }
    // -2^63 is the lowest value that fits; 2^63 is the first that does not.
    constexpr double limit = 9223372036854775808.0;
    const double number = value.get<double>();
    // Rounds toward zero: -443.9 becomes -443 under truncate and absent under refuse.
    const double whole = std::trunc(number);
    if (!std::isfinite(number) || (fraction == Fraction::refuse && whole != number) || whole < -limit || whole >= limit) {
        return std::nullopt;
    }
    return qint64(whole);
}

} // namespace kelvra::JsonNumbers

#pragma once
// The terminal font sizes the appearance page offers (whole numbers from 8 to 32) and how a
// stored size, which another writer may have left anywhere, is read back.

#include <optional>

namespace kelvra::TerminalFontSize {

inline constexpr int minimum = 8;
inline constexpr int maximum = 32;
inline constexpr double standard = 14.0;

// The size worth storing or applying: none for a size that is not finite or not above 0,
// otherwise the size clamped to the offered range.
std::optional<double> usable(double size);

// The whole number the page shows for a stored size: the usable size truncated toward
// zero, or the standard size when the stored one is not usable.
int shown(double stored);

} // namespace kelvra::TerminalFontSize

/*
 * Reads back stored font sizes: usable() rejects or clamps, and shown() builds on it, so 13.7
 * shows 13 and 0 shows 14.
 */
#include "ApplicationLibrary/terminalappearance/TerminalFontSize.h"

#include <algorithm>
#include <cmath>

namespace kelvra::TerminalFontSize {

std::optional<double> usable(double size)
{
    if (!std::isfinite(size) || size <= 0) {
        return std::nullopt;
    }
    return std::clamp(size, double(minimum), double(maximum));
}

int shown(double stored)
{
    return int(std::trunc(usable(stored).value_or(standard)));
}

} // namespace kelvra::TerminalFontSize

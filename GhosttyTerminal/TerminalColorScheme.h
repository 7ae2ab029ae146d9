#pragma once
// The light or dark colour scheme a terminal follows.

namespace kelvra {

enum class TerminalColorScheme { light, dark };

} // namespace kelvra

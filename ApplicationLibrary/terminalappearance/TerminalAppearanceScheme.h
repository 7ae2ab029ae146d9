#pragma once
// The two appearances a terminal has its own colours for.

#include <QObject>

namespace kelvra {

namespace TerminalAppearanceSchemes {
Q_NAMESPACE
enum class TerminalAppearanceScheme { light, dark };
Q_ENUM_NS(TerminalAppearanceScheme)
} // namespace TerminalAppearanceSchemes

using TerminalAppearanceSchemes::TerminalAppearanceScheme;

} // namespace kelvra

#pragma once
// The shape of the terminal cursor, with the spelling the configuration file uses.

#include <QString>

#include <optional>

namespace kelvra {

enum class TerminalCursorStyle { block, bar, underline };

QString terminalCursorStyleText(TerminalCursorStyle style);

// Accepts exactly "block", "bar" and "underline" (case-sensitive, untrimmed).
std::optional<TerminalCursorStyle> terminalCursorStyleFromText(const QString& text);

} // namespace kelvra

#pragma once
// The user's own configuration text (lines of "key = value") turned into custom commands,
// for an appearance that uses no catalog theme.

#include "GhosttyTerminal/TerminalConfiguration.h"

#include <QString>

namespace kelvra::TerminalCustomConfiguration {

// Appends one custom command per line that has a non-empty key before its first "=".
// Blank lines and lines starting with "#" are skipped; keys and values are trimmed of
// spaces, tabs and carriage returns, so CRLF line ends read like LF ones and every command
// read renders as a line that reads back equal.
void parse(const QString& text, TerminalConfiguration::Builder& builder);

} // namespace kelvra::TerminalCustomConfiguration

#pragma once
// Finds the web or mail link under a cell of a terminal line, the way a reader sees it:
// closing punctuation after it and an unpaired closing parenthesis end the sentence, not
// the link.

#include "GhosttyTerminal/TerminalLine.h"
#include "GhosttyTerminal/TerminalPosition.h"

#include <QString>

#include <optional>

namespace kelvra {

struct TerminalLink {
    qint64 line = 0;
    int start = 0; // first column
    int end = 0; // exclusive
    QString url;
    friend bool operator==(const TerminalLink&, const TerminalLink&) = default;
};

class TerminalLinkFinder {
public:
    // The link of `line` (its first `columns` cells) that covers `position`'s column.
    static std::optional<TerminalLink> linkAt(const TerminalLine& line, int columns, TerminalPosition position);
};

} // namespace kelvra

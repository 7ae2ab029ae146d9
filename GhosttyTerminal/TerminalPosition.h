#pragma once
// A cell of a terminal by its stable line number (scrollback and screen counted as one) and
// its column; ordered as text is read.

#include <QtGlobal>

#include <compare>

namespace kelvra {

struct TerminalPosition {
    qint64 line = 0;
    int column = 0;
    friend auto operator<=>(const TerminalPosition&, const TerminalPosition&) = default;
};

} // namespace kelvra

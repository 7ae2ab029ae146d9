#pragma once
// The grid of a surface as the kit reports it: columns and rows, its size in pixels and the
// size of one cell in pixels.

#include <QtGlobal>

namespace kelvra {

struct TerminalGridMetrics {
    quint16 columns = 0;
    quint16 rows = 0;
    quint32 widthPixels = 0;
    quint32 heightPixels = 0;
    quint32 cellWidthPixels = 0;
    quint32 cellHeightPixels = 0;

    friend bool operator==(const TerminalGridMetrics&, const TerminalGridMetrics&) = default;
};

} // namespace kelvra

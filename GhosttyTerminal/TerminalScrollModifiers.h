#pragma once
// The value handed to the kit with every scroll: bit 0 says the deltas are precise (pixels),
// bits 1 and 2 carry the momentum phase.

#include <QtGlobal>

#include <optional>

namespace kelvra {

struct TerminalScrollModifiers {
    enum class Momentum : qint32 { none = 0, began = 1, stationary = 2, changed = 3 };

    qint32 rawValue = 0;

    TerminalScrollModifiers(bool precision, Momentum momentum)
        : rawValue((precision ? 1 : 0) + 2 * static_cast<qint32>(momentum))
    {
    }

    bool precision() const { return (rawValue & 1) != 0; }
    Momentum momentum() const { return static_cast<Momentum>((rawValue >> 1) & 3); }
};

} // namespace kelvra

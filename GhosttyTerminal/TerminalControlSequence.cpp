/*
 * Answers questions about one parsed control function without changing it. The cursor queries rest
 * on `isEscape` and `setsPrivateMode`, which in turn rests on `isCsi`, so a stray leader or
 * intermediate byte rules out a match at every level.
 */
#include "GhosttyTerminal/TerminalControlSequence.h"

namespace kelvra {

int TerminalControlSequence::parameter(int index, int fallback) const
{
    // The range test must come before the array read. An explicit 0 is returned as 0, not replaced
    // by the fallback.
    if (index < 0 || index >= count || parameters[std::size_t(index)] == missing) {
        return fallback;
    }
    return parameters[std::size_t(index)];
}

bool TerminalControlSequence::isCsi(char finalByte, char leaderByte, char intermediateByte) const
{
    return kind == Kind::csi && final == finalByte && leader == leaderByte && !otherLeaders
        && intermediate == intermediateByte && !otherIntermediates;
}

bool TerminalControlSequence::isEscape(char finalByte, char intermediateByte) const
{
    return kind == Kind::escape && final == finalByte && intermediate == intermediateByte && !otherIntermediates;
}

bool TerminalControlSequence::setsPrivateMode(int mode, bool set) const
{
    if (!isCsi(set ? 'h' : 'l', '?')) {
        return false;
    }
    // One sequence may name several modes: "CSI ? 25;1049 h" matches 1049, but "CSI ? 25:1049 h"
    // does not.
    for (int i = 0; i < count; ++i) {
        if (!subParameter[std::size_t(i)] && parameters[std::size_t(i)] == mode) {
            return true;
        }
    }
    return false;
}

bool TerminalControlSequence::savesCursor() const
{
    return isEscape('7') || setsPrivateMode(1048, true) || setsPrivateMode(1049, true);
}

bool TerminalControlSequence::restoresCursor() const
{
    return isEscape('8') || setsPrivateMode(1048, false) || setsPrivateMode(1049, false);
}

} // namespace kelvra

#pragma once
// The character sets of one terminal as libvterm 0.1.4 holds them (G0 to G3 and which of
// them is shifted into GL), followed from the program's output, and the sets a saved cursor
// keeps. libvterm saves the cursor without its character sets, so a program that draws lines
// in DEC graphics, saves the cursor, switches back to ASCII and restores it would go on in
// ASCII; here the restore puts the saved sets back, as a VT100 does. GR is left out: in UTF-8
// bytes above ASCII never reach it. Main thread only.

#include "GhosttyTerminal/TerminalControlSequence.h"

#include <QByteArray>

#include <vterm.h>

#include <array>

namespace kelvra {

class TerminalCharacterSets {
public:
    // `vterm` outlives this.
    explicit TerminalCharacterSets(VTerm* vterm);

    // Designations, locking shifts, the cursor's save and restore, a hard reset.
    TerminalSequenceHandling handling(const TerminalControlSequence& sequence) const;
    // After libvterm read `sequence`.
    void handle(const TerminalControlSequence& sequence);

    struct State {
        // The final byte of each set's designation ('B' ASCII, 'A' British, '0' DEC graphics).
        std::array<char, 4> designations { 'B', 'B', 'B', 'B' };
        int shiftedIntoGL = 0;
        friend bool operator==(const State&, const State&) = default;
    };
    const State& state() const { return m_state; }
    // What puts libvterm's sets back to `state`.
    static QByteArray restoring(const State& state);

private:
    VTerm* m_vterm;
    State m_state;
    State m_saved;
};

} // namespace kelvra

#pragma once
// The answers to a program's requests that libvterm 0.1.4 leaves out or gets wrong, given in
// its place: the cursor position report (CPR, "CSI 6 n", and the DEC form "CSI ? 6 n") under
// origin mode, which libvterm counts from the screen's corner where a VT100 counts from the
// margins' corner; tertiary device attributes (DA3, "CSI = c") and the terminal parameters
// (DECREQTPARM, "CSI x"), which a VT100 answers and libvterm does not, leaving a program to
// wait for them. Main thread only.

#include "GhosttyTerminal/TerminalControlSequence.h"

#include <vterm.h>

namespace kelvra {

class TerminalHostOutput;

class TerminalDeviceReports {
public:
    // `vterm` and `host` outlive this.
    TerminalDeviceReports(VTerm* vterm, TerminalHostOutput& host);

    // Origin mode is followed; the requests above are answered instead of libvterm (a
    // position report only under origin mode: else libvterm's answer is right).
    TerminalSequenceHandling handling(const TerminalControlSequence& sequence) const;
    void handle(const TerminalControlSequence& sequence);

private:
    void reportCursorPosition(bool decForm);

    VTerm* m_vterm;
    TerminalHostOutput& m_host;
    bool m_originMode = false;
};

} // namespace kelvra

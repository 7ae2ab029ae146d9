#pragma once
// One control function in a program's output, read the way libvterm 0.1.4's parser reads it:
// a C0 control, an escape sequence (ESC, intermediates, a final byte) or a control sequence
// (CSI, a leader, parameters, intermediates, a final byte). The kit's scanner builds it for
// the few functions the kit follows or answers beside libvterm.

#include <array>
#include <cstddef>

namespace kelvra {

// What becomes of a control function the kit reads: it passes to libvterm as it came;
// libvterm reads it and then the kit follows it; or the kit acts instead of libvterm.
// Ordered: where parts of the kit differ, the larger wins.
enum class TerminalSequenceHandling { pass, follow, instead };

struct TerminalControlSequence {
    enum class Kind { control, escape, csi };

    // libvterm has room for no more; the scanner drops a sequence with more.
    static constexpr int maximumParameters = 16;
    // A parameter left out ("CSI ;5 H"); also what `parameter` answers past the last one.
    static constexpr int missing = -1;
    // Larger numbers are read as this one: nothing the kit answers counts further.
    static constexpr int largest = 1 << 20;

    Kind kind = Kind::csi;
    // For a control sequence: '<', '=', '>' or '?', else 0; `otherLeaders` when more followed
    // (libvterm answers no such sequence).
    char leader = 0;
    bool otherLeaders = false;
    // The first intermediate byte (0x20 to 0x2f), else 0; `otherIntermediates` when more followed.
    char intermediate = 0;
    bool otherIntermediates = false;
    // The final byte; for a C0 control, the control itself.
    char final = 0;
    int count = 0;
    std::array<int, maximumParameters> parameters {};
    // Whether parameter i came after a ':' and so belongs to the one before it.
    std::array<bool, maximumParameters> subParameter {};

    // Parameter `index`, or `fallback` when it is missing or absent.
    int parameter(int index, int fallback) const;
    // A control sequence with exactly this final byte, leader and intermediate.
    bool isCsi(char finalByte, char leaderByte = 0, char intermediateByte = 0) const;
    // An escape sequence with exactly this final byte and intermediate.
    bool isEscape(char finalByte, char intermediateByte = 0) const;
    // A private mode set or reset (DECSET "CSI ? … h", DECRST "CSI ? … l") that names `mode`.
    bool setsPrivateMode(int mode, bool set) const;
    // What saves the cursor in libvterm: DECSC ("ESC 7") and the modes that save it on the
    // way (1048, 1049); and what restores it: DECRC ("ESC 8") and the same modes reset.
    bool savesCursor() const;
    bool restoresCursor() const;
};

} // namespace kelvra

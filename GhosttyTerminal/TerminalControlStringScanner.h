#pragma once
// Holds back control strings (OSC, DCS, APC, PM, SOS) until they are complete, and reports
// the control functions the kit follows or answers beside libvterm. libvterm 0.1.4 drops the
// part of a string that arrived in an earlier write ("ESC]2;hello " then "world BEL" gives no
// title), so the kit hands it only whole strings. A string is held to at most 1 MiB and
// dropped beyond that.
//
// The scanner follows control sequences the way libvterm's parser does (C0 controls inside
// and between "ESC" and "[" run without ending the sequence, NUL and DEL are skipped, ":"
// parts parameters like ";"), so that a function it reports is one libvterm sees. A control
// sequence with more than 16 parameters is cancelled and its rest dropped: libvterm 0.1.4
// writes the 17th past the end of its array.

#include "GhosttyTerminal/TerminalControlSequence.h"

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace kelvra {

class TerminalControlStringScanner {
public:
    enum class Kind { osc, dcs, apc, pm, sos };
    static constexpr qsizetype maximumLength = 1024 * 1024;

    // A function the kit acts on `instead` of libvterm reaches libvterm as a CAN (which
    // cancels the sequence) where its final byte stood.
    using Handling = TerminalSequenceHandling;

    struct Sink {
        // Bytes outside control strings, in order.
        std::function<void(QByteArrayView bytes)> passThrough;
        // One whole string: its payload (between the introducer and the terminator) and
        // the complete sequence as it arrived, terminator included.
        std::function<void(Kind kind, QByteArrayView payload, QByteArrayView sequence)> controlString;
        // Asked at the end of every escape and control sequence, and at SO and SI (the only
        // C0 controls reported); without it every one passes.
        std::function<Handling(const TerminalControlSequence& sequence)> classify;
        // Called for a function classified `follow` once libvterm has read it, and for one
        // classified `instead` in its place.
        std::function<void(const TerminalControlSequence& sequence)> handle;
    };

    void scan(QByteArrayView input, const Sink& sink);
    // Whether a string (or a lone ESC) is being held for the next write.
    bool isHolding() const { return m_state == State::escape || m_state == State::string || m_state == State::stringEscape; }

private:
    // escape: an ESC held back (it may begin a string); escapeSequence: an ESC passed on
    // whose sequence has not ended; csi: inside a control sequence, passed on as it comes;
    // csiDropped: the rest of a control sequence with too many parameters, dropped.
    enum class State { ground, escape, escapeSequence, string, stringEscape, csi, csiDropped };
    // Where a control sequence is, as libvterm's parser sees it.
    enum class CsiPart { leader, parameters, intermediates };

    void startString(char introducer);
    void finishString(const Sink& sink, QByteArrayView terminator);
    void startEscapeSequence();
    void startCsi();
    void addIntermediate(char c);
    // Takes one byte of a control sequence (not ESC, CAN, SUB or a C0 control); whether it
    // was the sequence's last.
    bool csiByte(unsigned char c);

    State m_state = State::ground;
    Kind m_kind = Kind::osc;
    char m_introducer = 0;
    QByteArray m_payload;
    bool m_overflowed = false;
    // Whether the held ESC cut into a sequence libvterm had already been given.
    bool m_escapeInterrupts = false;
    CsiPart m_csiPart = CsiPart::leader;
    // The escape or control sequence being read.
    TerminalControlSequence m_sequence;
};

} // namespace kelvra

#pragma once
// Holds back control strings (OSC, DCS, APC, PM, SOS) until they are complete. libvterm
// 0.1.4 drops the part of a string that arrived in an earlier write ("ESC]2;hello " then
// "world BEL" gives no title), so the kit hands it only whole strings. A string is held to
// at most 1 MiB and dropped beyond that.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <optional>

namespace kelvra {

class TerminalControlStringScanner {
public:
    enum class Kind { osc, dcs, apc, pm, sos };
    static constexpr qsizetype maximumLength = 1024 * 1024;

    struct Sink {
        // Bytes outside control strings, in order.
        std::function<void(QByteArrayView bytes)> passThrough;
        // One whole string: its payload (between the introducer and the terminator) and
        // the complete sequence as it arrived, terminator included.
        std::function<void(Kind kind, QByteArrayView payload, QByteArrayView sequence)> controlString;
        // A request to repeat the preceding character `count` times (CSI Ps b). libvterm
        // 0.1.4 loops forever on one that follows no character (or only a zero-width one),
        // so the kit answers every one itself: the scanner follows control sequences the way
        // libvterm's parser does (C0 controls inside and between "ESC" and "[" run without
        // ending the sequence, NUL and DEL are skipped, ":" parts parameters like ";") and
        // hands libvterm a CAN, which cancels the sequence, where a repeat's final "b" stood.
        // Without this callback every sequence passes through as it came. A control sequence
        // with more than 16 parameters is cancelled the same way and its rest dropped, with
        // or without the callback: libvterm 0.1.4 writes the 17th past the end of its array.
        std::function<void(int count)> repeat;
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
    // The most a repeat asks for; the screen stops at the end of the row anyway.
    static constexpr qint64 maximumRepeat = 1 << 20;
    // The parameters libvterm has room for in one control sequence.
    static constexpr int maximumParameters = 16;

    void startString(char introducer);
    void finishString(const Sink& sink, QByteArrayView terminator);
    void startCsi();
    // Takes one byte of a control sequence (not ESC, CAN, SUB or a C0 control); whether it
    // was the sequence's last.
    bool csiByte(unsigned char c);
    bool csiIsRepeat(unsigned char final) const;

    State m_state = State::ground;
    Kind m_kind = Kind::osc;
    char m_introducer = 0;
    QByteArray m_payload;
    bool m_overflowed = false;
    // Whether the held ESC cut into a sequence libvterm had already been given.
    bool m_escapeInterrupts = false;
    CsiPart m_csiPart = CsiPart::leader;
    // A leader, an intermediate or a misplaced byte: the sequence is no repeat.
    bool m_csiOther = false;
    int m_csiParameter = 0;
    qint64 m_csiCount = 0;
};

} // namespace kelvra

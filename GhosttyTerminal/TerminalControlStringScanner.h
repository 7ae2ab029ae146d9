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
        // 0.1.4 loops forever on one that follows no character, so the kit answers it
        // itself; without this callback the request passes through like any sequence.
        std::function<void(int count)> repeat;
    };

    void scan(QByteArrayView input, const Sink& sink);
    // Whether a string (or a lone ESC) is being held for the next write.
    bool isHolding() const { return m_state != State::ground; }

private:
    enum class State { ground, escape, string, stringEscape, csi };
    static constexpr qsizetype maximumCsiLength = 64;

    void startString(char introducer);
    void finishString(const Sink& sink, QByteArrayView terminator);
    // The end of the control sequence that starts at `from` (just after "ESC ["): the index
    // of its final byte, or -1 when the input ends first or a byte breaks the sequence off
    // (then `broken` is set).
    static qsizetype csiEnd(const char* data, qsizetype from, qsizetype size, bool* broken);
    // Whether a whole sequence (from "ESC [" to its final byte) is a repeat request, and its count.
    static std::optional<int> repeatCount(QByteArrayView sequence);
    void finishCsi(const Sink& sink);

    State m_state = State::ground;
    Kind m_kind = Kind::osc;
    char m_introducer = 0;
    QByteArray m_payload;
    QByteArray m_csi;
    bool m_overflowed = false;
};

} // namespace kelvra

#pragma once
// Holds back control strings (OSC, DCS, APC, PM, SOS) until they are complete. libvterm
// 0.1.4 drops the part of a string that arrived in an earlier write ("ESC]2;hello " then
// "world BEL" gives no title), so the kit hands it only whole strings. A string is held to
// at most 1 MiB and dropped beyond that.

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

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
    };

    void scan(QByteArrayView input, const Sink& sink);
    // Whether a string (or a lone ESC) is being held for the next write.
    bool isHolding() const { return m_state != State::ground; }

private:
    enum class State { ground, escape, string, stringEscape };

    void startString(char introducer);
    void finishString(const Sink& sink, QByteArrayView terminator);

    State m_state = State::ground;
    Kind m_kind = Kind::osc;
    char m_introducer = 0;
    QByteArray m_payload;
    bool m_overflowed = false;
};

} // namespace kelvra

#include "GhosttyTerminal/TerminalControlStringScanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kelvra {

namespace {

constexpr char ESC = 0x1b;
constexpr char BEL = 0x07;
constexpr char CAN = 0x18;
constexpr char SUB = 0x1a;
constexpr char SO = 0x0e;
constexpr char SI = 0x0f;

bool isIntroducer(char c)
{
    return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

bool isShift(unsigned char c)
{
    return c == SO || c == SI;
}

} // namespace

void TerminalControlStringScanner::startEscapeSequence()
{
    m_state = State::escapeSequence;
    m_sequence = {};
    m_sequence.kind = TerminalControlSequence::Kind::escape;
}

void TerminalControlStringScanner::startCsi()
{
    m_state = State::csi;
    m_csiPart = CsiPart::leader;
    m_sequence = {};
    m_sequence.kind = TerminalControlSequence::Kind::csi;
    m_sequence.count = 1;
    m_sequence.parameters[0] = TerminalControlSequence::missing;
}

void TerminalControlStringScanner::addIntermediate(char c)
{
    if (m_sequence.intermediate == 0) {
        m_sequence.intermediate = c;
    } else {
        m_sequence.otherIntermediates = true;
    }
}

bool TerminalControlStringScanner::csiByte(unsigned char c)
{
    switch (m_csiPart) {
    case CsiPart::leader:
        if (c >= 0x3c && c <= 0x3f) {
            if (m_sequence.leader == 0) {
                m_sequence.leader = char(c);
            } else {
                m_sequence.otherLeaders = true;
            }
            return false;
        }
        m_csiPart = CsiPart::parameters;
        [[fallthrough]];
    case CsiPart::parameters:
        if (c >= '0' && c <= '9') {
            int& parameter = m_sequence.parameters[size_t(m_sequence.count - 1)];
            const int before = parameter == TerminalControlSequence::missing ? 0 : parameter;
            parameter = std::min(before * 10 + (c - '0'), TerminalControlSequence::largest);
            return false;
        }
        if (c == ':' || c == ';') {
            // The caller cancels a sequence before it has more parameters than there is room for.
            m_sequence.parameters[size_t(m_sequence.count)] = TerminalControlSequence::missing;
            m_sequence.subParameter[size_t(m_sequence.count)] = c == ':';
            ++m_sequence.count;
            return false;
        }
        m_csiPart = CsiPart::intermediates;
        [[fallthrough]];
    case CsiPart::intermediates:
        if (c >= 0x20 && c <= 0x2f) {
            addIntermediate(char(c));
            return false;
        }
        // A final byte ends the sequence; libvterm drops any other byte and the sequence.
        m_sequence.final = char(c);
        return true;
    }
    return true;
}

void TerminalControlStringScanner::startString(char introducer)
{
    m_state = State::string;
    m_introducer = introducer;
    m_kind = introducer == ']' ? Kind::osc
        : introducer == 'P'    ? Kind::dcs
        : introducer == '_'    ? Kind::apc
        : introducer == '^'    ? Kind::pm
                               : Kind::sos;
    m_payload.clear();
    m_overflowed = false;
}

void TerminalControlStringScanner::finishString(const Sink& sink, QByteArrayView terminator)
{
    m_state = State::ground;
    if (m_overflowed) {
        m_payload.clear();
        return;
    }
    QByteArray sequence;
    sequence.reserve(m_payload.size() + 2 + terminator.size());
    sequence.append(ESC).append(m_introducer).append(m_payload).append(terminator);
    sink.controlString(m_kind, m_payload, sequence);
    m_payload.clear();
}

void TerminalControlStringScanner::scan(QByteArrayView input, const Sink& sink)
{
    static const char cancel[] = { CAN };
    const char* data = input.data();
    const qsizetype size = input.size();
    // Bytes from `run` on go to libvterm as they came, in one write where possible, so that
    // it parses a run of ordinary sequences at once.
    qsizetype run = 0;
    // Where in this input the held ESC is; -1 when it came in an earlier write.
    qsizetype heldEscape = -1;
    const auto flush = [&](qsizetype end) {
        if (end > run) {
            sink.passThrough(QByteArrayView(data + run, end - run));
        }
        run = std::max(run, end);
    };
    const auto holdEscape = [&](qsizetype at) {
        heldEscape = at;
        // An ESC inside a sequence that libvterm has begun leaves that sequence pending there.
        m_escapeInterrupts = m_state == State::escape || m_state == State::escapeSequence || m_state == State::csi;
        m_state = State::escape;
    };
    qsizetype i = 0;
    // The function whose last byte is at i goes its way; i moves past it.
    const auto report = [&](const TerminalControlSequence& sequence) {
        const Handling handling = sink.classify ? sink.classify(sequence) : Handling::pass;
        switch (handling) {
        case Handling::pass:
            break;
        case Handling::follow:
            flush(i + 1);
            sink.handle(sequence);
            break;
        case Handling::instead:
            flush(i);
            if (sequence.kind != TerminalControlSequence::Kind::control) {
                sink.passThrough(QByteArrayView(cancel, 1));
            }
            run = i + 1;
            sink.handle(sequence);
            break;
        }
        ++i;
    };
    const auto reportShift = [&](unsigned char c) {
        TerminalControlSequence control;
        control.kind = TerminalControlSequence::Kind::control;
        control.final = char(c);
        report(control);
    };
    // Where the next SO and SI are (at i or later; `size` for none), looked for only when
    // someone listens: ground text is searched for them beside ESC.
    qsizetype nextSO = sink.classify ? -1 : size;
    qsizetype nextSI = nextSO;
    const auto next = [&](qsizetype& cached, char byte) {
        if (cached < i) {
            const void* found = std::memchr(data + i, byte, size_t(size - i));
            cached = found ? static_cast<const char*>(found) - data : size;
        }
        return cached;
    };
    while (i < size) {
        const auto c = static_cast<unsigned char>(data[i]);
        switch (m_state) {
        case State::ground: {
            const qsizetype shift = std::min(next(nextSO, SO), next(nextSI, SI));
            const void* found = std::memchr(data + i, ESC, size_t(shift - i));
            if (found) {
                i = static_cast<const char*>(found) - data;
                holdEscape(i);
                ++i;
            } else if (shift < size) {
                i = shift;
                reportShift(static_cast<unsigned char>(data[i]));
            } else {
                i = size;
            }
            break;
        }
        case State::escape:
            if (isIntroducer(char(c))) {
                flush(heldEscape);
                if (m_escapeInterrupts) {
                    // The string is taken out, so what follows it must not complete a sequence
                    // libvterm still holds ("ESC [ 2", the string, then "b" would repeat).
                    sink.passThrough(QByteArrayView(cancel, 1));
                }
                startString(char(c));
                run = ++i;
                break;
            }
            // Not a string: the ESC goes on with the bytes that follow it.
            if (heldEscape < 0) {
                flush(i);
                static const char escape[] = { ESC };
                sink.passThrough(QByteArrayView(escape, 1));
            } else if (run > heldEscape) {
                flush(i);
                run = heldEscape; // the ESC right before i, after a string that was dropped
            }
            startEscapeSequence();
            [[fallthrough]];
        case State::escapeSequence:
            // libvterm keeps an ESC pending through C0 controls, intermediates, DEL and bytes
            // above ASCII: a "[" after them still opens a control sequence.
            if (c == ESC) {
                holdEscape(i++);
            } else if (c == '[') {
                ++i;
                startCsi();
            } else if (isShift(c)) {
                reportShift(c);
            } else if (c == CAN || c == SUB) {
                ++i;
                m_state = State::ground;
            } else if (c >= 0x30 && c <= 0x7e) {
                m_state = State::ground;
                m_sequence.final = char(c);
                report(m_sequence);
            } else {
                if (c >= 0x20 && c <= 0x2f) {
                    addIntermediate(char(c));
                }
                ++i;
            }
            break;
        case State::csi:
            if (c == ESC) {
                holdEscape(i++); // cancels the sequence and begins another
            } else if (c == CAN || c == SUB) {
                ++i;
                m_state = State::ground;
            } else if (isShift(c)) {
                reportShift(c);
            } else if (c < 0x20 || c == 0x7f) {
                ++i; // run (or, NUL and DEL, skipped) inside the sequence
            } else if ((c == ';' || c == ':') && m_csiPart != CsiPart::intermediates
                && m_sequence.count >= TerminalControlSequence::maximumParameters) {
                // libvterm 0.1.4 stores a parameter past the end of its array of 16, which
                // corrupts its memory: the sequence is cancelled before that and its rest dropped.
                flush(i);
                sink.passThrough(QByteArrayView(cancel, 1));
                run = ++i;
                m_state = State::csiDropped;
            } else if (csiByte(c)) {
                m_state = State::ground;
                if (c >= 0x40 && c <= 0x7e) {
                    report(m_sequence);
                } else {
                    ++i;
                }
            } else {
                ++i;
            }
            break;
        case State::csiDropped:
            if (c == ESC) {
                run = i;
                holdEscape(i++);
            } else {
                run = ++i;
                if (c == CAN || c == SUB || (c >= 0x40 && c <= 0x7e)) {
                    m_state = State::ground;
                }
            }
            break;
        case State::string: {
            qsizetype j = i;
            while (j < size && data[j] != BEL && data[j] != ESC && data[j] != CAN && data[j] != SUB) {
                ++j;
            }
            if (!m_overflowed) {
                if (m_payload.size() + (j - i) > maximumLength) {
                    m_overflowed = true;
                    m_payload.clear();
                    m_payload.squeeze();
                } else {
                    m_payload.append(data + i, j - i);
                }
            }
            if (j == size) {
                run = i = size;
                break;
            }
            run = i = j + 1;
            if (data[j] == BEL) {
                finishString(sink, QByteArrayView("\a", 1));
            } else if (data[j] == ESC) {
                m_state = State::stringEscape;
            } else {
                // CAN and SUB cancel the string.
                m_payload.clear();
                m_state = State::ground;
            }
            break;
        }
        case State::stringEscape:
            if (c == '\\') {
                run = ++i;
                finishString(sink, QByteArrayView("\x1b\\", 2));
            } else {
                // Another sequence began before the string ended: the string is dropped and
                // the ESC starts over.
                m_payload.clear();
                holdEscape(i > 0 ? i - 1 : -1);
            }
            break;
        }
    }
    flush(m_state == State::escape && heldEscape >= run ? heldEscape : size);
    run = size;
}

} // namespace kelvra

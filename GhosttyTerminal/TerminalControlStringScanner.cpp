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

bool isIntroducer(char c)
{
    return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

} // namespace

void TerminalControlStringScanner::startCsi()
{
    m_state = State::csi;
    m_csiPart = CsiPart::leader;
    m_csiOther = false;
    m_csiParameter = 0;
    m_csiCount = 0;
}

bool TerminalControlStringScanner::csiByte(unsigned char c)
{
    switch (m_csiPart) {
    case CsiPart::leader:
        if (c >= 0x3c && c <= 0x3f) {
            m_csiOther = true;
            return false;
        }
        m_csiPart = CsiPart::parameters;
        [[fallthrough]];
    case CsiPart::parameters:
        if (c >= '0' && c <= '9') {
            if (m_csiParameter == 0) {
                m_csiCount = std::min(m_csiCount * 10 + (c - '0'), maximumRepeat);
            }
            return false;
        }
        if (c == ':' || c == ';') {
            ++m_csiParameter;
            return false;
        }
        m_csiPart = CsiPart::intermediates;
        [[fallthrough]];
    case CsiPart::intermediates:
        if (c >= 0x20 && c <= 0x2f) {
            m_csiOther = true;
            return false;
        }
        // A final byte ends the sequence; libvterm drops any other byte and the sequence.
        return true;
    }
    return true;
}

bool TerminalControlStringScanner::csiIsRepeat(unsigned char final) const
{
    return final == 'b' && !m_csiOther;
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
    while (i < size) {
        const auto c = static_cast<unsigned char>(data[i]);
        switch (m_state) {
        case State::ground: {
            const void* found = std::memchr(data + i, ESC, size_t(size - i));
            if (!found) {
                i = size;
                break;
            }
            i = static_cast<const char*>(found) - data;
            holdEscape(i);
            ++i;
            break;
        }
        case State::escape:
            if (isIntroducer(char(c))) {
                flush(heldEscape);
                if (m_escapeInterrupts) {
                    // The string is taken out, so what follows it must not complete a sequence
                    // libvterm still holds ("ESC [ 2", the string, then "b" would repeat).
                    static const char cancel[] = { CAN };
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
            m_state = State::escapeSequence;
            [[fallthrough]];
        case State::escapeSequence:
            // libvterm keeps an ESC pending through C0 controls, intermediates, DEL and bytes
            // above ASCII: a "[" after them still opens a control sequence.
            if (c == ESC) {
                holdEscape(i++);
            } else if (c == '[') {
                ++i;
                startCsi();
            } else {
                ++i;
                if (c == CAN || c == SUB || (c >= 0x30 && c <= 0x7e)) {
                    m_state = State::ground;
                }
            }
            break;
        case State::csi:
            if (c == ESC) {
                holdEscape(i++); // cancels the sequence and begins another
            } else if (c == CAN || c == SUB) {
                ++i;
                m_state = State::ground;
            } else if (c < 0x20 || c == 0x7f) {
                ++i; // run (or, NUL and DEL, skipped) inside the sequence
            } else if ((c == ';' || c == ':') && m_csiPart != CsiPart::intermediates && m_csiParameter + 1 >= maximumParameters) {
                // libvterm 0.1.4 stores a parameter past the end of its array of 16, which
                // corrupts its memory: the sequence is cancelled before that and its rest dropped.
                flush(i);
                static const char cancel[] = { CAN };
                sink.passThrough(QByteArrayView(cancel, 1));
                run = ++i;
                m_state = State::csiDropped;
            } else if (csiByte(c)) {
                m_state = State::ground;
                if (sink.repeat && csiIsRepeat(c)) {
                    flush(i);
                    static const char cancel[] = { CAN };
                    sink.passThrough(QByteArrayView(cancel, 1));
                    run = ++i;
                    sink.repeat(int(std::max<qint64>(m_csiCount, 1)));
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

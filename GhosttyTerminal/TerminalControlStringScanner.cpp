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

qsizetype TerminalControlStringScanner::csiEnd(const char* data, qsizetype from, qsizetype size, bool* broken)
{
    *broken = false;
    for (qsizetype j = from; j < size; ++j) {
        const auto c = static_cast<unsigned char>(data[j]);
        if (c >= 0x40 && c <= 0x7e) {
            return j;
        }
        if (c < 0x20 || c > 0x3f) {
            *broken = true;
            return -1;
        }
    }
    return -1;
}

std::optional<int> TerminalControlStringScanner::repeatCount(QByteArrayView sequence)
{
    if (sequence.size() < 3 || sequence.back() != 'b') {
        return std::nullopt;
    }
    const QByteArrayView parameters = sequence.sliced(2, sequence.size() - 3);
    qint64 count = 0;
    for (const char c : parameters) {
        if (c == ';') {
            break;
        }
        if (c < '0' || c > '9') {
            return std::nullopt; // a private or intermediate byte: another sequence
        }
        count = std::min<qint64>(count * 10 + (c - '0'), 1 << 20);
    }
    return int(std::max<qint64>(count, 1));
}

void TerminalControlStringScanner::finishCsi(const Sink& sink)
{
    m_state = State::ground;
    const QByteArray sequence = std::exchange(m_csi, {});
    const std::optional<int> count = sink.repeat ? repeatCount(sequence) : std::nullopt;
    if (count) {
        sink.repeat(*count);
    } else {
        sink.passThrough(sequence);
    }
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
    qsizetype i = 0;
    while (i < size) {
        switch (m_state) {
        case State::ground: {
            // Other escape sequences stay in the run passed on, so libvterm parses them
            // in one write rather than one per sequence; a repeat request ends the run.
            qsizetype escape = i;
            std::optional<int> repeat;
            qsizetype after = 0;
            for (;;) {
                const void* found = std::memchr(data + escape, ESC, size_t(size - escape));
                escape = found ? static_cast<const char*>(found) - data : size;
                if (escape >= size - 1 || isIntroducer(data[escape + 1])) {
                    break;
                }
                if (data[escape + 1] == '[' && sink.repeat) {
                    bool broken = false;
                    const qsizetype end = csiEnd(data, escape + 2, size, &broken);
                    if (end < 0 && !broken) {
                        break; // held until its end arrives
                    }
                    if (end >= 0 && (repeat = repeatCount(QByteArrayView(data + escape, end + 1 - escape)))) {
                        after = end + 1;
                        break;
                    }
                }
                ++escape;
            }
            if (escape > i) {
                sink.passThrough(QByteArrayView(data + i, escape - i));
            }
            if (repeat) {
                sink.repeat(*repeat);
                i = after;
                break;
            }
            if (escape == size) {
                return;
            }
            i = escape + 1;
            m_state = State::escape;
            break;
        }
        case State::escape: {
            const char c = data[i];
            if (isIntroducer(c)) {
                startString(c);
                ++i;
            } else if (c == '[' && sink.repeat) {
                m_csi = QByteArray("\x1b[");
                m_state = State::csi;
                ++i;
            } else {
                // Not a string: the ESC and what follows go on as they came.
                static const char escape[] = { ESC };
                sink.passThrough(QByteArrayView(escape, 1));
                m_state = State::ground;
            }
            break;
        }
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
                return;
            }
            const char c = data[j];
            i = j + 1;
            if (c == BEL) {
                finishString(sink, QByteArrayView("\a", 1));
            } else if (c == ESC) {
                m_state = State::stringEscape;
            } else {
                // CAN and SUB cancel the string.
                m_payload.clear();
                m_state = State::ground;
            }
            break;
        }
        case State::csi: {
            bool broken = false;
            const qsizetype end = csiEnd(data, i, size, &broken);
            const qsizetype take = end >= 0 ? end + 1 - i : broken ? 0 : size - i;
            m_csi.append(data + i, take);
            i += take;
            if (end >= 0 || broken || m_csi.size() > maximumCsiLength) {
                finishCsi(sink);
            }
            break;
        }
        case State::stringEscape: {
            if (data[i] == '\\') {
                ++i;
                finishString(sink, QByteArrayView("\x1b\\", 2));
            } else {
                // Another sequence began before the string ended: the string is dropped and
                // the ESC starts over.
                m_payload.clear();
                m_state = State::escape;
            }
            break;
        }
        }
    }
}

} // namespace kelvra

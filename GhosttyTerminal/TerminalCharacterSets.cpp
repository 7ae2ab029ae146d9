#include "GhosttyTerminal/TerminalCharacterSets.h"

namespace kelvra {

namespace {

constexpr char shiftOut = 0x0e;
constexpr char shiftIn = 0x0f;

// The set a designation ("ESC ( F" for G0 to "ESC + F" for G3) is for; -1 for none.
int designatedSet(const TerminalControlSequence& sequence)
{
    if (sequence.kind != TerminalControlSequence::Kind::escape || sequence.otherIntermediates) {
        return -1;
    }
    switch (sequence.intermediate) {
    case '(':
        return 0;
    case ')':
        return 1;
    case '*':
        return 2;
    case '+':
        return 3;
    default:
        return -1;
    }
}

// The set a locking shift puts into GL: SI G0, SO G1, LS2 ("ESC n") G2, LS3 ("ESC o") G3; -1 for none.
int lockingShift(const TerminalControlSequence& sequence)
{
    if (sequence.kind == TerminalControlSequence::Kind::control) {
        return sequence.final == shiftIn ? 0 : sequence.final == shiftOut ? 1 : -1;
    }
    return sequence.isEscape('n') ? 2 : sequence.isEscape('o') ? 3 : -1;
}

// The sets libvterm 0.1.4 knows; it keeps the old set for any other designation.
bool isKnownSet(char final)
{
    return final == 'B' || final == 'A' || final == '0';
}

} // namespace

TerminalCharacterSets::TerminalCharacterSets(VTerm* vterm)
    : m_vterm(vterm)
{
}

TerminalSequenceHandling TerminalCharacterSets::handling(const TerminalControlSequence& sequence) const
{
    const bool follows = designatedSet(sequence) >= 0 || lockingShift(sequence) >= 0 || sequence.savesCursor()
        || sequence.restoresCursor() || sequence.isEscape('c');
    return follows ? TerminalSequenceHandling::follow : TerminalSequenceHandling::pass;
}

void TerminalCharacterSets::handle(const TerminalControlSequence& sequence)
{
    if (const int set = designatedSet(sequence); set >= 0) {
        if (isKnownSet(sequence.final)) {
            m_state.designations[size_t(set)] = sequence.final;
        }
    } else if (const int shift = lockingShift(sequence); shift >= 0) {
        m_state.shiftedIntoGL = shift;
    } else if (sequence.isEscape('c')) {
        m_state = {};
    } else if (sequence.savesCursor()) {
        m_saved = m_state;
    } else if (sequence.restoresCursor()) {
        m_state = m_saved;
        const QByteArray bytes = restoring(m_state);
        vterm_input_write(m_vterm, bytes.constData(), size_t(bytes.size()));
    }
}

QByteArray TerminalCharacterSets::restoring(const State& state)
{
    static const char intermediates[] = { '(', ')', '*', '+' };
    static const char* const shifts[] = { "\x0f", "\x0e", "\x1bn", "\x1bo" };
    QByteArray bytes;
    for (size_t set = 0; set < state.designations.size(); ++set) {
        bytes += '\x1b';
        bytes += intermediates[set];
        bytes += state.designations[set];
    }
    return bytes + shifts[state.shiftedIntoGL];
}

} // namespace kelvra

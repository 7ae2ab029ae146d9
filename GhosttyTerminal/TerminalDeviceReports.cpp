#include "GhosttyTerminal/TerminalDeviceReports.h"

#include "GhosttyTerminal/TerminalHostOutput.h"

#include <QByteArray>

#include <algorithm>

namespace kelvra {

namespace {

constexpr int originModeNumber = 6;

bool isPositionRequest(const TerminalControlSequence& sequence)
{
    return (sequence.isCsi('n') || sequence.isCsi('n', '?')) && sequence.parameter(0, 0) == 6;
}

bool isTertiaryAttributesRequest(const TerminalControlSequence& sequence)
{
    return sequence.isCsi('c', '=') && sequence.parameter(0, 0) == 0;
}

// DECREQTPARM 0 (reports may come unasked) or 1 (only when asked).
bool isParametersRequest(const TerminalControlSequence& sequence)
{
    return sequence.isCsi('x') && sequence.parameter(0, 0) <= 1;
}

void writeToVterm(VTerm* vterm, const QByteArray& bytes)
{
    vterm_input_write(vterm, bytes.constData(), size_t(bytes.size()));
}

VTermPos vtermCursor(VTerm* vterm)
{
    VTermPos position;
    vterm_state_get_cursorpos(vterm_obtain_state(vterm), &position);
    return position;
}

} // namespace

TerminalDeviceReports::TerminalDeviceReports(VTerm* vterm, TerminalHostOutput& host)
    : m_vterm(vterm)
    , m_host(host)
{
}

TerminalSequenceHandling TerminalDeviceReports::handling(const TerminalControlSequence& sequence) const
{
    if ((isPositionRequest(sequence) && m_originMode) || isTertiaryAttributesRequest(sequence) || isParametersRequest(sequence)) {
        return TerminalSequenceHandling::instead;
    }
    if (sequence.setsPrivateMode(originModeNumber, true) || sequence.setsPrivateMode(originModeNumber, false) || sequence.isEscape('c')) {
        return TerminalSequenceHandling::follow;
    }
    return TerminalSequenceHandling::pass;
}

void TerminalDeviceReports::handle(const TerminalControlSequence& sequence)
{
    if (isPositionRequest(sequence)) {
        reportCursorPosition(sequence.leader == '?');
    } else if (isTertiaryAttributesRequest(sequence)) {
        // The unit ID of DECRPTUI, in hex; no unit of ours has another.
        m_host.append("\x1bP!|00000000\x1b\\");
    } else if (isParametersRequest(sequence)) {
        // No parity, 8 bits, 38400 baud both ways, clock multiplier 1, no STP flags; the first
        // field says whether this answers an unasked (2) or an asked-only (3) request.
        m_host.append("\x1b[" + QByteArray::number(sequence.parameter(0, 0) + 2) + ";1;1;128;128;1;0x");
    } else if (sequence.isEscape('c')) {
        m_originMode = false;
    } else {
        m_originMode = sequence.setsPrivateMode(originModeNumber, true);
    }
}

// libvterm keeps the margins to itself, but homes the cursor to their corner under origin
// mode: the cursor goes there and back, and the report counts from there. A cursor that was
// outside the margins (restored there by DECRC) is reported at the edge and comes back onto
// it, as a CUP would take it; the step back also ends a pending wrap at the last column.
void TerminalDeviceReports::reportCursorPosition(bool decForm)
{
    const VTermPos here = vtermCursor(m_vterm);
    writeToVterm(m_vterm, "\x1b[H");
    const VTermPos home = vtermCursor(m_vterm);
    const int row = std::max(1, here.row - home.row + 1);
    const int column = std::max(1, here.col - home.col + 1);
    writeToVterm(m_vterm, "\x1b[" + QByteArray::number(row) + ';' + QByteArray::number(column) + 'H');
    m_host.append(QByteArray("\x1b[") + (decForm ? "?" : "") + QByteArray::number(row) + ';' + QByteArray::number(column) + 'R');
}

} // namespace kelvra

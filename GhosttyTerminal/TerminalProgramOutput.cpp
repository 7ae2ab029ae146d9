#include "GhosttyTerminal/TerminalProgramOutput.h"

#include "GhosttyTerminal/TerminalActionQueue.h"
#include "GhosttyTerminal/TerminalHostOutput.h"
#include "GhosttyTerminal/TerminalMetrics.h"
#include "GhosttyTerminal/TerminalOscCommand.h"
#include "GhosttyTerminal/TerminalScreen.h"

#include <algorithm>

namespace kelvra {

namespace {

// Whether text is concealed after the graphic rendition `sequence` (SGR), read as libvterm
// reads it: 8 conceals, 28, 0 and a missing parameter reveal, and the parameters that pick
// a colour after 38 or 48 (";5;n" or ";2;r;g;b", or after ":") are no attributes.
bool concealedAfter(const TerminalControlSequence& sequence, bool concealed)
{
    for (int i = 0; i < sequence.count; ++i) {
        if (sequence.subParameter[size_t(i)]) {
            continue;
        }
        const int value = sequence.parameter(i, 0);
        if (value == 0 || value == 28) {
            concealed = false;
        } else if (value == 8) {
            concealed = true;
        } else if ((value == 38 || value == 48) && i + 1 < sequence.count && !sequence.subParameter[size_t(i + 1)]) {
            const int space = sequence.parameter(i + 1, 0);
            i += space == 5 ? 2 : space == 2 ? 4 : 0;
        }
    }
    return concealed;
}

QString colorReply(const QColor& color)
{
    return QStringLiteral("rgb:%1/%2/%3")
        .arg(color.red() * 257, 4, 16, QLatin1Char('0'))
        .arg(color.green() * 257, 4, 16, QLatin1Char('0'))
        .arg(color.blue() * 257, 4, 16, QLatin1Char('0'));
}

} // namespace

TerminalProgramOutput::TerminalProgramOutput(VTerm* vterm, TerminalScreen& screen, TerminalActionQueue& actions,
    TerminalHostOutput& host, const TerminalMetrics& metrics, Clipboard clipboard)
    : m_vterm(vterm)
    , m_screen(screen)
    , m_actions(actions)
    , m_host(host)
    , m_metrics(metrics)
    , m_clipboard(std::move(clipboard))
    , m_characterSets(vterm)
    , m_reports(vterm, host)
{
}

void TerminalProgramOutput::feed(QByteArrayView bytes)
{
    const TerminalControlStringScanner::Sink forward {
        [this](QByteArrayView pass) { vterm_input_write(m_vterm, pass.data(), size_t(pass.size())); },
        [this](TerminalControlStringScanner::Kind kind, QByteArrayView payload, QByteArrayView sequence) {
            switch (kind) {
            case TerminalControlStringScanner::Kind::osc:
                if (const std::optional<TerminalOscCommand> command = TerminalOscCommand::decode(payload)) {
                    handle(*command);
                }
                return;
            case TerminalControlStringScanner::Kind::dcs:
                // Whole, libvterm answers status requests (DECRQSS) itself.
                vterm_input_write(m_vterm, sequence.data(), size_t(sequence.size()));
                return;
            default:
                // APC, PM and SOS carry nothing this terminal uses.
                return;
            }
        },
        [this](const TerminalControlSequence& sequence) { return classify(sequence); },
        [this](const TerminalControlSequence& sequence) { handle(sequence); },
    };
    m_scanner.scan(bytes, forward);
}

// A repeat request (REP, "CSI n b") is answered here whatever it follows: libvterm 0.1.4
// loops forever on one that follows no character (or only a zero-width one).
TerminalSequenceHandling TerminalProgramOutput::classify(const TerminalControlSequence& sequence) const
{
    // Output is mostly colours, cursor moves and erases, which concern none of the parts:
    // of the control sequences, the parts follow only mode changes (h, l), status and
    // attribute requests (n, c) and DECREQTPARM (x); a rendition (m) only the concealed
    // attribute.
    if (sequence.kind == TerminalControlSequence::Kind::csi) {
        switch (sequence.final) {
        case 'b':
            return sequence.isCsi('b') ? TerminalSequenceHandling::instead : TerminalSequenceHandling::pass;
        case 'm':
            return concealHandling(sequence);
        case 'h':
        case 'l':
        case 'n':
        case 'c':
        case 'x':
            break;
        default:
            return TerminalSequenceHandling::pass;
        }
    }
    const bool reset = sequence.isEscape('c');
    return std::max({ reset ? TerminalSequenceHandling::follow : TerminalSequenceHandling::pass, concealHandling(sequence),
        m_characterSets.handling(sequence), m_reports.handling(sequence) });
}

void TerminalProgramOutput::handle(const TerminalControlSequence& sequence)
{
    if (sequence.isCsi('b')) {
        m_screen.repeatLastCharacter(std::max(sequence.parameter(0, 1), 1));
        return;
    }
    if (sequence.isEscape('c')) {
        // libvterm's hard reset leaves reverse video on.
        VTermValue off;
        off.boolean = 0;
        vterm_state_set_termprop(vterm_obtain_state(m_vterm), VTERM_PROP_REVERSE, &off);
    }
    if (concealHandling(sequence) != TerminalSequenceHandling::pass) {
        handleConceal(sequence);
    }
    if (m_characterSets.handling(sequence) != TerminalSequenceHandling::pass) {
        m_characterSets.handle(sequence);
    }
    if (m_reports.handling(sequence) != TerminalSequenceHandling::pass) {
        m_reports.handle(sequence);
    }
}

// Only a rendition that changes whether text is concealed needs following, so the other
// renditions stay in the run libvterm reads at once.
TerminalSequenceHandling TerminalProgramOutput::concealHandling(const TerminalControlSequence& sequence) const
{
    const bool follows = sequence.isCsi('m') ? concealedAfter(sequence, m_screen.isConcealed()) != m_screen.isConcealed()
                                             : sequence.savesCursor() || sequence.restoresCursor();
    return follows ? TerminalSequenceHandling::follow : TerminalSequenceHandling::pass;
}

void TerminalProgramOutput::handleConceal(const TerminalControlSequence& sequence)
{
    if (sequence.savesCursor()) {
        m_savedConcealed = m_screen.isConcealed();
    } else if (sequence.restoresCursor()) {
        m_screen.setConcealed(m_savedConcealed);
    } else {
        m_screen.setConcealed(concealedAfter(sequence, m_screen.isConcealed()));
    }
}

void TerminalProgramOutput::handle(const TerminalOscCommand& command)
{
    using Kind = TerminalOscCommand::Kind;
    switch (command.kind) {
    case Kind::setTitle:
        m_actions.setTitle(command.text);
        return;
    case Kind::workingDirectory:
        m_actions.workingDirectory(command.text);
        return;
    case Kind::progress:
        m_actions.progress(command.number, command.value);
        return;
    case Kind::notification:
        m_actions.notify(command.title, command.text);
        return;
    case Kind::commandStarted:
        m_actions.commandStarted();
        return;
    case Kind::commandFinished:
        m_actions.commandFinished(command.value);
        return;
    case Kind::clipboardRead:
        m_clipboard.read(command.selector);
        return;
    case Kind::clipboardWrite:
        // A program that ended writes nothing more anywhere.
        if (!m_host.inputStopped()) {
            m_clipboard.write(command.text);
        }
        return;
    case Kind::colorQuery:
        answerColorQuery(command.number);
        return;
    }
}

void TerminalProgramOutput::answerColorQuery(int which)
{
    const TerminalKitSettings& settings = m_metrics.settings();
    const QColor color = which == 10 ? settings.foreground
        : which == 11                ? settings.background
                                     : settings.cursorColor.value_or(settings.foreground);
    m_host.append("\x1b]" + QByteArray::number(which) + ';' + colorReply(color).toLatin1() + "\x1b\\");
}

} // namespace kelvra

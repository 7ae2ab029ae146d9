#include "GhosttyTerminal/TerminalProgramOutput.h"

#include "GhosttyTerminal/TerminalActionQueue.h"
#include "GhosttyTerminal/TerminalHostOutput.h"
#include "GhosttyTerminal/TerminalMetrics.h"
#include "GhosttyTerminal/TerminalOscCommand.h"
#include "GhosttyTerminal/TerminalScreen.h"

namespace kelvra {

namespace {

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
        [this](int count) { m_screen.repeatLastCharacter(count); },
    };
    m_scanner.scan(bytes, forward);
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

#pragma once
// What the program of one terminal writes, taken in: bytes go to libvterm past the
// control-string scanner (which keeps split and oversized strings from it), repeat requests
// go to our screen, and operating-system commands become the host's actions, clipboard
// requests and colour replies. Main thread only.

#include "GhosttyTerminal/TerminalControlStringScanner.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vterm.h>

#include <functional>

namespace kelvra {

class TerminalActionQueue;
class TerminalHostOutput;
class TerminalMetrics;
class TerminalScreen;
struct TerminalOscCommand;

class TerminalProgramOutput {
public:
    // What the program may do with the clipboard: ask to read it (`selector` names the
    // clipboard it asked for) and write text to it.
    struct Clipboard {
        std::function<void(char selector)> read;
        std::function<void(const QByteArray& text)> write;
    };

    // Everything given outlives this.
    TerminalProgramOutput(VTerm* vterm, TerminalScreen& screen, TerminalActionQueue& actions, TerminalHostOutput& host,
        const TerminalMetrics& metrics, Clipboard clipboard);

    void feed(QByteArrayView bytes);

private:
    void handle(const TerminalOscCommand& command);
    void answerColorQuery(int which);

    VTerm* m_vterm;
    TerminalScreen& m_screen;
    TerminalActionQueue& m_actions;
    TerminalHostOutput& m_host;
    const TerminalMetrics& m_metrics;
    Clipboard m_clipboard;
    TerminalControlStringScanner m_scanner;
};

} // namespace kelvra

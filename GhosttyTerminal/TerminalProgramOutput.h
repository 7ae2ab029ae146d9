#pragma once
// What the program of one terminal writes, taken in: bytes go to libvterm past the
// control-string scanner (which keeps split and oversized strings from it), and the kit
// follows or answers beside libvterm what libvterm 0.1.4 gets wrong: repeat requests go to
// our screen, which also keeps the concealed attribute (SGR 8, which libvterm drops) and
// saves it with the cursor; the character sets are saved with the cursor too; a hard reset
// ends reverse video; device reports are answered; and operating-system commands become the
// host's actions, clipboard requests and colour replies. Main thread only.

#include "GhosttyTerminal/TerminalCharacterSets.h"
#include "GhosttyTerminal/TerminalControlStringScanner.h"
#include "GhosttyTerminal/TerminalDeviceReports.h"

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
    TerminalSequenceHandling classify(const TerminalControlSequence& sequence) const;
    void handle(const TerminalControlSequence& sequence);
    TerminalSequenceHandling concealHandling(const TerminalControlSequence& sequence) const;
    void handleConceal(const TerminalControlSequence& sequence);
    void handle(const TerminalOscCommand& command);
    void answerColorQuery(int which);

    VTerm* m_vterm;
    TerminalScreen& m_screen;
    TerminalActionQueue& m_actions;
    TerminalHostOutput& m_host;
    const TerminalMetrics& m_metrics;
    Clipboard m_clipboard;
    TerminalControlStringScanner m_scanner;
    TerminalCharacterSets m_characterSets;
    TerminalDeviceReports m_reports;
    bool m_savedConcealed = false;
};

} // namespace kelvra

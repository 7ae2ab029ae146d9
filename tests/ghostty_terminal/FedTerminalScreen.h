#pragma once
// A terminal screen with its scrollback, fed bytes straight through libvterm, for the tests
// of the parts that read lines: what a program wrote is what they see.

#include "GhosttyTerminal/TerminalLines.h"
#include "GhosttyTerminal/TerminalScreen.h"
#include "GhosttyTerminal/TerminalScrollback.h"

#include <QByteArray>

#include <vterm.h>

namespace kelvra::test {

class FedTerminalScreen : private TerminalScreen::Delegate {
public:
    FedTerminalScreen(int rows, int columns, int scrollbackLimit = 100);
    ~FedTerminalScreen();

    void feed(const QByteArray& bytes);
    const TerminalLines& lines() const { return m_lines; }
    TerminalScreen& screen() { return m_screen; }
    VTerm* vterm() const { return m_vterm; }

private:
    void screenDamaged(int, int) override { }
    void screenCursorMoved(VTermPos, VTermPos, bool) override { }
    void screenPropertyChanged(VTermProp, const VTermValue&) override { }
    void screenBell() override { }
    void screenLinePushed() override { }
    void screenLinePopped() override { }

    VTerm* m_vterm;
    TerminalScrollback m_scrollback;
    TerminalScreen m_screen;
    TerminalLines m_lines;
};

} // namespace kelvra::test

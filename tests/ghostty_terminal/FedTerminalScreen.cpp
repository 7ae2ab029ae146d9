/*
 * Keeps one UTF-8 libvterm emulator alive for the lifetime of the object and writes test bytes
 * into it, calling flushDamage after every write so that damage is flushed before feed returns.
 */
#include "tests/ghostty_terminal/FedTerminalScreen.h"

namespace kelvra::test {

FedTerminalScreen::FedTerminalScreen(int rows, int columns, int scrollbackLimit)
    : m_vterm([&] {
        VTerm* vterm = vterm_new(rows, columns);
        vterm_set_utf8(vterm, 1);
        return vterm;
    }())
    , m_scrollback(scrollbackLimit)
    , m_screen(m_vterm, m_scrollback, *this)
    , m_lines(m_scrollback, m_screen)
{
    m_screen.reset();
}

FedTerminalScreen::~FedTerminalScreen()
{
    vterm_free(m_vterm);
}

void FedTerminalScreen::feed(const QByteArray& bytes)
{
    vterm_input_write(m_vterm, bytes.constData(), size_t(bytes.size()));
    m_screen.flushDamage();
}

} // namespace kelvra::test

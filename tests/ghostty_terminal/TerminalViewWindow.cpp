/*
 * Puts a terminal surface view in a bare window, shows it and gives the terminal inside it the
 * focus, after switching the state to the session's bytes if one was given.
 */
#include "tests/ghostty_terminal/TerminalViewWindow.h"

#include "GhosttyTerminal/TerminalSurfaceView.h"

#include <QVBoxLayout>

namespace kelvra::test {

TerminalViewWindow::TerminalViewWindow(TerminalViewState& state, QSize size, std::shared_ptr<InMemoryTerminalSession> session)
{
    if (session) {
        TerminalSurfaceOptions options;
        options.backend = TerminalSessionBackend::inMemory(std::move(session));
        state.setConfiguration(options);
    }
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TerminalSurfaceView(&state));
    window.resize(size);
    window.show();
    // The surface view creates the terminal widget itself, so it is found by its object name.
    view = window.findChild<AppTerminalView*>(QStringLiteral("kelvra.terminal.view"));
    view->setFocus();
}

} // namespace kelvra::test

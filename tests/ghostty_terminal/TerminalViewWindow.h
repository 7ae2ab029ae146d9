#pragma once
// A window that holds nothing but the terminal view of a view state, as a terminal window
// holds it: shown at the size given, the view focused. With a session, the state's surfaces
// take their bytes from it (the in-memory backend); without one, from a shell the kit runs.

#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/InMemoryTerminalSession.h"
#include "GhosttyTerminal/TerminalViewState.h"

#include <QSize>
#include <QWidget>

#include <memory>

namespace kelvra::test {

struct TerminalViewWindow {
    TerminalViewWindow(TerminalViewState& state, QSize size, std::shared_ptr<InMemoryTerminalSession> session = nullptr);

    QWidget window;
    AppTerminalView* view = nullptr;
};

} // namespace kelvra::test

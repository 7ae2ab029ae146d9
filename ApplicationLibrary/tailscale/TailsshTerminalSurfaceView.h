#pragma once
// The terminal of an SSH window: the ready-made terminal surface view showing the session's
// TerminalViewState (its controller, surface options and the light or dark scheme of its
// palette), with the session's TailsshTerminalExtras as the native view's delegate instead
// of the state, so titles, links and notifications reach the window. Main thread only.

#include "GhosttyTerminal/TerminalSurfaceView.h"
#include "GhosttyTerminal/TerminalViewState.h"

namespace kelvra {

class TailsshTerminalExtras;

class TailsshTerminalSurfaceView : public TerminalSurfaceView {
    Q_OBJECT

public:
    TailsshTerminalSurfaceView(TerminalViewState* state, TailsshTerminalExtras* extras, bool isActive, QWidget* parent = nullptr);

    bool isActive() const { return m_isActive; }

private:
    bool m_isActive;
};

} // namespace kelvra

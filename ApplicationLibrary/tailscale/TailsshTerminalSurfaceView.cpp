#include "ApplicationLibrary/tailscale/TailsshTerminalSurfaceView.h"

#include "ApplicationLibrary/tailscale/TailsshTerminalExtras.h"
#include "GhosttyTerminal/AppTerminalView.h"

namespace kelvra {

TailsshTerminalSurfaceView::TailsshTerminalSurfaceView(TerminalViewState* state, TailsshTerminalExtras* extras, bool isActive,
    QWidget* parent)
    : TerminalSurfaceView(state, parent), m_isActive(isActive)
{
    // Set once: the native view holds the extras weakly and keeps them across updates.
    terminalView()->setDelegate(TerminalDelegateReference(extras));
}

} // namespace kelvra

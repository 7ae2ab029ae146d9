#pragma once
// The per-surface object the terminal kit carries as surface userdata: it turns each kit
// action into a call of one of its two closures or of one of the host's delegate
// interfaces. Made and wired by the surface coordinator, kept alive by the controller while
// the kit holds it. Main thread only.

#include "GhosttyTerminal/TerminalKitTypes.h"
#include "GhosttyTerminal/TerminalSurfaceViewDelegate.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

// The texts an action's payload words point to, copied while the kit's callback still runs
// (they belong to the kit and die with the callback).
struct TerminalActionTexts {
    std::optional<QByteArray> first;
    std::optional<QByteArray> second;

    static TerminalActionTexts capture(const TerminalKitAction& action);
};

class TerminalKit;

class TerminalCallbackBridge : public std::enable_shared_from_this<TerminalCallbackBridge> {
public:
    TerminalDelegateReference delegate;
    // The kit of the surface this bridge serves; set by the controller that made it.
    TerminalKit* kit = nullptr;
    TerminalKitSurface rawSurface = nullptr;
    std::function<void(quint32 width, quint32 height)> onCellSizeChange;
    std::function<void()> onRenderRequest;

    // One action, with the texts its words pointed to.
    void handleAction(const TerminalKitAction& action, const TerminalActionTexts& texts);
    void handleClose(bool processAlive);
};

} // namespace kelvra

#pragma once
// How a terminal surface is to be made: where its bytes come from, its font size, starting
// directory and whether it lives in a window or a split.

#include "GhosttyTerminal/InMemoryTerminalSession.h"

#include <QString>

#include <optional>

namespace kelvra {

enum class TerminalSurfaceContext { window, split };

struct TerminalSurfaceOptions {
    TerminalSessionBackend backend = TerminalSessionBackend::exec();
    std::optional<float> fontSize;
    std::optional<QString> workingDirectory;
    TerminalSurfaceContext context = TerminalSurfaceContext::window;

    // A NaN font size equals nothing, not even itself; backends compare by session identity.
    friend bool operator==(const TerminalSurfaceOptions& a, const TerminalSurfaceOptions& b)
    {
        const bool sameFont = a.fontSize.has_value() == b.fontSize.has_value() && (!a.fontSize || *a.fontSize == *b.fontSize);
        return sameFont && a.workingDirectory == b.workingDirectory && a.context == b.context && a.backend == b.backend;
    }
};

// The kit's surface-context value of a context.
inline int terminalKitContext(TerminalSurfaceContext context)
{
    return context == TerminalSurfaceContext::split ? TerminalKitCode::contextSplit : TerminalKitCode::contextWindow;
}

} // namespace kelvra

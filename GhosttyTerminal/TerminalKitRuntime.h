#pragma once
// The answers to a terminal kit's runtime callbacks for our applications: each action, clipboard
// request and close report of a surface reaches the surface's callback bridge on the main
// thread (held weakly across the hop), the clipboards are read and written there (the general
// clipboard, and X's primary selection for the kit's selection clipboard where the platform
// has one), and a paste or read that needs the user's confirmation asks the bridge's delegate
// (nobody to ask is a refusal). Wake-ups go to the application's owner.

#include "GhosttyTerminal/TerminalKitTypes.h"

namespace kelvra {

class TerminalKit;

class TerminalKitRuntime {
public:
    TerminalKitRuntime() = delete;

    // The runtime record of an application whose wake-ups go to `wakeup(userdata)`.
    static TerminalKitRuntimeConfig config(void* userdata, void (*wakeup)(void* userdata));
    // Lets the action callback, which only gets the application handle, find its kit.
    static void registerApp(TerminalKitApp app, TerminalKit& kit);
    static void unregisterApp(TerminalKitApp app);

private:
    static bool actionCallback(TerminalKitApp app, TerminalKitTarget target, TerminalKitAction action);
    static bool readClipboardCallback(void* bridge, int clipboard, void* state);
    static void confirmReadClipboardCallback(void* bridge, const char* text, void* state, quint32 request);
    static void writeClipboardCallback(void* bridge, int clipboard, const TerminalKitClipboardContent* content,
        size_t count);
    static void closeSurfaceCallback(void* bridge, bool processAlive);
};

} // namespace kelvra

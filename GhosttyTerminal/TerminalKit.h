#pragma once
// The terminal kit: the emulator behind every terminal surface, reached through opaque
// handles and plain records so the controller, the session, the coordinator and the view
// never see how it parses, keeps or draws a screen. `TerminalKit::standard()` is our kit on
// libvterm; tests put a recording kit in its place.
//
// Threads: everything runs on the main thread except `surfaceWriteBuffer` and
// `surfaceProcessExited` (any thread, serialised by the caller's session lock) and the
// runtime wake-up callback, which the kit may call from any thread.

#include "GhosttyTerminal/TerminalKitTypes.h"

#include <QByteArray>
#include <QRect>

class QPainter;

namespace kelvra {

class TerminalKit {
public:
    virtual ~TerminalKit() = default;

    // The kit of the process: ours, on libvterm.
    static TerminalKit& standard();

    // Process: once, before anything else.
    virtual int initialize(int argc, char** argv) = 0;

    // Configuration objects.
    virtual TerminalKitConfig configNew() = 0;
    virtual void configLoadFile(TerminalKitConfig config, const char* path) = 0;
    virtual void configFinalize(TerminalKitConfig config) = 0;
    virtual quint32 configDiagnosticsCount(TerminalKitConfig config) = 0;
    // The message of diagnostic `index`, owned by the configuration; null when absent.
    virtual const char* configDiagnosticMessage(TerminalKitConfig config, quint32 index) = 0;
    virtual void configFree(TerminalKitConfig config) = 0;

    // The application: one per controller. The kit copies what it needs of `config`.
    virtual TerminalKitApp appNew(const TerminalKitRuntimeConfig* runtime, TerminalKitConfig config) = 0;
    virtual void* appUserdata(TerminalKitApp app) = 0;
    virtual void appTick(TerminalKitApp app) = 0;
    virtual void appUpdateConfig(TerminalKitApp app, TerminalKitConfig config) = 0;
    virtual void appSetColorScheme(TerminalKitApp app, int scheme) = 0;
    virtual void appFree(TerminalKitApp app) = 0;

    // Surface life.
    virtual TerminalKitSurfaceConfig surfaceConfigNew() = 0;
    virtual TerminalKitSurface surfaceNew(TerminalKitApp app, const TerminalKitSurfaceConfig* config) = 0;
    virtual void* surfaceUserdata(TerminalKitSurface surface) = 0;
    virtual void surfaceUpdateConfig(TerminalKitSurface surface, TerminalKitConfig config) = 0;
    virtual void surfaceFree(TerminalKitSurface surface) = 0;

    // Surface display.
    virtual void surfaceSetSize(TerminalKitSurface surface, quint32 widthPixels, quint32 heightPixels) = 0;
    virtual TerminalKitSurfaceSize surfaceSize(TerminalKitSurface surface) = 0;
    virtual void surfaceSetContentScale(TerminalKitSurface surface, double x, double y) = 0;
    virtual void surfaceSetFocus(TerminalKitSurface surface, bool focused) = 0;
    virtual void surfaceSetOcclusion(TerminalKitSurface surface, bool visible) = 0;
    virtual void surfaceRefresh(TerminalKitSurface surface) = 0;
    virtual void surfaceDraw(TerminalKitSurface surface) = 0;
    virtual void surfaceSetColorScheme(TerminalKitSurface surface, int scheme) = 0;
    // Paints the part `logicalRect` (in the view's logical pixels) of the last drawn frame.
    // Qt paints only inside a paint event, so the view asks for the frame there.
    virtual void surfacePaint(TerminalKitSurface surface, QPainter& painter, const QRect& logicalRect) = 0;

    // Surface input.
    virtual void surfaceText(TerminalKitSurface surface, const char* utf8, uintptr_t length) = 0;
    virtual void surfacePreedit(TerminalKitSurface surface, const char* utf8, uintptr_t length) = 0;
    virtual bool surfaceBindingAction(TerminalKitSurface surface, const char* action, uintptr_t length) = 0;
    virtual bool surfaceKey(TerminalKitSurface surface, TerminalKitKeyEvent event) = 0;
    virtual bool surfaceKeyIsBinding(TerminalKitSurface surface, TerminalKitKeyEvent event, quint32* flags) = 0;
    virtual quint32 surfaceKeyTranslationMods(TerminalKitSurface surface, quint32 mods) = 0;
    // The bytes a direct-input key (Tab, Backspace, the arrows, Home, End, Page Up/Down,
    // Delete) produces in the surface's current keyboard modes; empty for any other key.
    virtual QByteArray surfaceEncodeDirectKey(TerminalKitSurface surface, quint32 keycode) = 0;
    // The cursor cell for an input method, in points from the view's top-left corner.
    virtual void surfaceImePoint(TerminalKitSurface surface, double* x, double* y, double* width, double* height) = 0;
    virtual void surfaceMousePos(TerminalKitSurface surface, double x, double y, quint32 mods) = 0;
    virtual bool surfaceMouseButton(TerminalKitSurface surface, int state, int button, quint32 mods) = 0;
    virtual void surfaceMouseScroll(TerminalKitSurface surface, double dx, double dy, qint32 scrollMods) = 0;

    // Surface text. Each read fills `text` with kit-owned bytes until `surfaceFreeText`.
    virtual bool surfaceHasSelection(TerminalKitSurface surface) = 0;
    virtual bool surfaceReadSelection(TerminalKitSurface surface, TerminalKitText* text) = 0;
    virtual bool surfaceQuicklookWord(TerminalKitSurface surface, TerminalKitText* text) = 0;
    virtual bool surfaceReadText(TerminalKitSurface surface, TerminalKitSelection selection, TerminalKitText* text) = 0;
    virtual void surfaceFreeText(TerminalKitSurface surface, TerminalKitText* text) = 0;

    // Clipboard: answers a read request the kit made through the runtime callbacks. Null
    // text withdraws the request (the user refused it).
    virtual void surfaceCompleteClipboardRequest(TerminalKitSurface surface, const char* utf8, void* state,
        bool confirmed) = 0;

    // In-memory sessions; any thread.
    virtual void surfaceWriteBuffer(TerminalKitSurface surface, const char* bytes, uintptr_t length) = 0;
    virtual void surfaceProcessExited(TerminalKitSurface surface, quint32 exitCode, quint64 runtimeMs) = 0;
};

} // namespace kelvra

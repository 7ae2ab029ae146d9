/*
 * Presents the terminal to a host as flat calls on handles: a config, an app made from a config,
 * and surfaces made from an app. Output enters through the write call, waits in the surface's
 * queue and is parsed on an app tick. User input enters through the key, text and mouse calls,
 * while frames leave through draw and then paint. The one piece of data kept here is the set of
 * surface handles behind the private lookup.
 */
#pragma once
// Our terminal kit: libvterm parses and holds each screen; Qt draws it. See TerminalKit for
// the interface and its threading rules.

#include "GhosttyTerminal/TerminalKit.h"

#include <QSet>

namespace kelvra {

class TerminalVtermSurface;

class TerminalVtermKit final : public TerminalKit {
public:
    int initialize(int argc, char** argv) override;

    TerminalKitConfig configNew() override;
    void configLoadFile(TerminalKitConfig config, const char* path) override;
    void configFinalize(TerminalKitConfig config) override;
    quint32 configDiagnosticsCount(TerminalKitConfig config) override;
    const char* configDiagnosticMessage(TerminalKitConfig config, quint32 index) override;
    void configFree(TerminalKitConfig config) override;

    TerminalKitApp appNew(const TerminalKitRuntimeConfig* runtime, TerminalKitConfig config) override;
    void* appUserdata(TerminalKitApp app) override;
    void appTick(TerminalKitApp app) override;
    void appUpdateConfig(TerminalKitApp app, TerminalKitConfig config) override;
    void appSetColorScheme(TerminalKitApp app, int scheme) override;
    void appFree(TerminalKitApp app) override;

    TerminalKitSurfaceConfig surfaceConfigNew() override;
    TerminalKitSurface surfaceNew(TerminalKitApp app, const TerminalKitSurfaceConfig* config) override;
    void* surfaceUserdata(TerminalKitSurface surface) override;
    void surfaceUpdateConfig(TerminalKitSurface surface, TerminalKitConfig config) override;
    void surfaceFree(TerminalKitSurface surface) override;

    void surfaceSetSize(TerminalKitSurface surface, quint32 widthPixels, quint32 heightPixels) override;
    TerminalKitSurfaceSize surfaceSize(TerminalKitSurface surface) override;
    void surfaceSetContentScale(TerminalKitSurface surface, double x, double y) override;
    void surfaceSetFocus(TerminalKitSurface surface, bool focused) override;
    void surfaceSetOcclusion(TerminalKitSurface surface, bool visible) override;
    void surfaceRefresh(TerminalKitSurface surface) override;
    void surfaceDraw(TerminalKitSurface surface) override;
    void surfaceSetColorScheme(TerminalKitSurface surface, int scheme) override;
    // Copies pixels from the frame that the surface's draw step filled, so a row that is marked
    // but not yet drawn still shows its old content. The rectangle is in logical units, unlike the
    // pixel sizes given to surfaceSetSize.
    void surfacePaint(TerminalKitSurface surface, QPainter& painter, const QRect& logicalRect) override;

    void surfaceText(TerminalKitSurface surface, const char* utf8, uintptr_t length) override;
    void surfacePreedit(TerminalKitSurface surface, const char* utf8, uintptr_t length) override;
    bool surfaceBindingAction(TerminalKitSurface surface, const char* action, uintptr_t length) override;
    bool surfaceKey(TerminalKitSurface surface, TerminalKitKeyEvent event) override;
    bool surfaceKeyIsBinding(TerminalKitSurface surface, TerminalKitKeyEvent event, quint32* flags) override;
    quint32 surfaceKeyTranslationMods(TerminalKitSurface surface, quint32 mods) override;
    QByteArray surfaceEncodeDirectKey(TerminalKitSurface surface, quint32 keycode) override;
    void surfaceImePoint(TerminalKitSurface surface, double* x, double* y, double* width, double* height) override;
    void surfaceMousePos(TerminalKitSurface surface, double x, double y, quint32 mods) override;
    // Carries no coordinates: the surface acts at the position last given to surfaceMousePos, and
    // returns false while it has none.
    bool surfaceMouseButton(TerminalKitSurface surface, int state, int button, quint32 mods) override;
    void surfaceMouseScroll(TerminalKitSurface surface, double dx, double dy, qint32 scrollMods) override;

    bool surfaceHasSelection(TerminalKitSurface surface) override;
    bool surfaceReadSelection(TerminalKitSurface surface, TerminalKitText* text) override;
    bool surfaceQuicklookWord(TerminalKitSurface surface, TerminalKitText* text) override;
    bool surfaceReadText(TerminalKitSurface surface, TerminalKitSelection selection, TerminalKitText* text) override;
    // The read calls fill the record with a heap copy of the text, so a record they filled has to
    // come back here or the copy leaks.
    void surfaceFreeText(TerminalKitSurface surface, TerminalKitText* text) override;
    // The state is the pointer that the read callback received. A surface ignores a state that
    // matches none of its waiting requests.
    void surfaceCompleteClipboardRequest(TerminalKitSurface surface, const char* utf8, void* state, bool confirmed) override;

    void surfaceWriteBuffer(TerminalKitSurface surface, const char* bytes, uintptr_t length) override;
    void surfaceProcessExited(TerminalKitSurface surface, quint32 exitCode, quint64 runtimeMs) override;

private:
    // The live surface behind a handle on the main thread; null for a handle that is not
    // (or no longer) one of ours.
    TerminalVtermSurface* live(TerminalKitSurface surface) const;

    // Membership is looked up by the handle's own value, so a handle can be checked without
    // touching the object it names.
    QSet<TerminalKitSurface> m_surfaces;
};

} // namespace kelvra

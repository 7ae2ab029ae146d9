/*
 * Declares the fake kit with its three handle types and two groups of public fields: answers a
 * test sets beforehand, and records it reads afterwards. Handles given out by configNew, appNew
 * and surfaceNew are pointers to these structs, cast back on every use. What concerns one surface
 * is recorded on that Surface and disappears when it is freed, while the call log, counters and
 * clipboard completions stay on the kit. wakeUp and act run the other way, calling the callbacks
 * the App copied from its runtime configuration.
 */
#pragma once
// A terminal kit that records what the terminal layer asks of it and answers as a test
// sets it up, so the controller, session, coordinator and view are tested without an
// emulator behind them.

#include "GhosttyTerminal/TerminalKit.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace kelvra::test {

class RecordingTerminalKit final : public TerminalKit {
public:
    struct Config : TerminalKitConfigObject {
        QString path;
        QString contents;
        QList<QByteArray> diagnostics;
    };
    struct App : TerminalKitAppObject {
        TerminalKitRuntimeConfig runtime;
        QString contents;
        // Stays -1 until appSetColorScheme is called, which tells "never set" apart from any other
        // value passed. New surfaces do not inherit it.
        int colorScheme = -1;
    };
    // Everything recorded for one surface. The mutex makes it impossible to copy, so it is handled
    // through pointers, and a test must read it before surfaceFree deletes it.
    struct Surface : TerminalKitSurfaceObject {
        TerminalKitSurfaceConfig config;
        // Not owned, and null for a surface created without an app.
        App* app = nullptr;
        // Taken from the app at creation; afterwards only surfaceUpdateConfig changes it.
        QString contents;
        quint32 width = 0;
        quint32 height = 0;
        double scale = 0;
        // Unset until the first call, so a test can tell "never told" from "told false"; the same
        // holds for visible.
        std::optional<bool> focused;
        std::optional<bool> visible;
        int colorScheme = -1;
        QStringList texts;
        QStringList preedits;
        QStringList bindings;
        QList<TerminalKitKeyEvent> keys;
        // Runs parallel to keys: entry i is the text of key i, copied because the event carries
        // just a pointer.
        QStringList keyTexts;
        QList<std::pair<double, double>> positions;
        QList<std::tuple<int, int, quint32>> buttons;
        QList<std::tuple<double, double, qint32>> scrolls;
        std::mutex writeLock;
        QByteArray written;
        // Counts calls, not bytes, so an empty write adds one while the buffer stays the same.
        int writes = 0;
        std::optional<std::pair<quint32, quint64>> exited;
    };

    // Diagnostics for a configuration with these contents (none by default).
    std::function<QStringList(const QString& contents)> diagnose = [](const QString&) { return QStringList(); };
    bool failConfigNew = false;
    // Makes surfaceNew return null without creating or listing a surface.
    bool failSurfaceNew = false;
    // Grid answers: one column per `cellWidth` pixels, one row per `cellHeight`.
    quint32 cellWidth = 10;
    // Both cell sizes must be nonzero, as surfaceSize divides by them.
    quint32 cellHeight = 20;
    // Independent of selection below: setting one does not change the other, so a test that needs
    // both answers to agree sets both.
    bool hasSelection = false;
    // Text, offset start and offset length, in that order. Left unset, surfaceReadSelection
    // returns false; word works the same way for surfaceQuicklookWord.
    std::optional<std::tuple<QString, quint32, quint32>> selection;
    std::optional<std::tuple<QString, quint32, quint32>> word;
    std::optional<QString> screenText;
    // The answer surfaceKey gives for every key, whatever the event holds; the key is recorded
    // either way.
    bool keyResult = true;
    QList<quint32> bindingKeys;
    QByteArray directKeyBytes;

    // Names of lifecycle and state calls in order, some with their arguments, such as
    // "surfaceSetSize 800x600". Input, painting, ticks and queries are not logged here, so a
    // missing name does not prove that no call was made.
    QStringList calls;
    int appTicks = 0;
    int refreshes = 0;
    int draws = 0;
    // Surfaces created and not yet freed, oldest first, which lets a test check that each one was
    // released.
    QList<Surface*> liveSurfaces;
    QList<App*> liveApps;

    // With several surfaces alive this is the newest: after creating A and B it gives B, and once
    // B is freed it gives A. With none it is null.
    Surface* onlySurface() const { return liveSurfaces.isEmpty() ? nullptr : liveSurfaces.last(); }
    // An unchecked downcast, so the handle must come from surfaceNew of this class; a null handle
    // stays null.
    static Surface* surfaceOf(TerminalKitSurface handle) { return static_cast<Surface*>(handle); }

    // Fires the runtime callbacks as the kit would.
    void wakeUp(App* app) const { app->runtime.wakeupCallback(app->runtime.userdata); }
    // The callback's own result is passed back, so a test can see whether the action was taken.
    // The runtime configuration given to appNew must have set the callback.
    bool act(App* app, TerminalKitTarget target, const TerminalKitAction& action) const
    {
        return app->runtime.actionCallback(app, target, action);
    }

    int initialize(int, char**) override;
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
    bool surfaceMouseButton(TerminalKitSurface surface, int state, int button, quint32 mods) override;
    void surfaceMouseScroll(TerminalKitSurface surface, double dx, double dy, qint32 scrollMods) override;
    bool surfaceHasSelection(TerminalKitSurface surface) override;
    bool surfaceReadSelection(TerminalKitSurface surface, TerminalKitText* text) override;
    bool surfaceQuicklookWord(TerminalKitSurface surface, TerminalKitText* text) override;
    bool surfaceReadText(TerminalKitSurface surface, TerminalKitSelection selection, TerminalKitText* text) override;
    void surfaceFreeText(TerminalKitSurface surface, TerminalKitText* text) override;
    void surfaceCompleteClipboardRequest(TerminalKitSurface surface, const char* utf8, void* state, bool confirmed) override;
    void surfaceWriteBuffer(TerminalKitSurface surface, const char* bytes, uintptr_t length) override;
    void surfaceProcessExited(TerminalKitSurface surface, quint32 exitCode, quint64 runtimeMs) override;

    // Text, state and confirmed flag for each completion, in call order. Kept on the kit without
    // naming the surface, so the entries outlast it.
    QList<std::tuple<QString, void*, bool>> completedRequests;

private:
    // Shared by the selection, word and screen text readers, so all three hand out buffers that
    // surfaceFreeText can release.
    bool fill(TerminalKitText* text, const std::optional<std::tuple<QString, quint32, quint32>>& source);
};

} // namespace kelvra::test

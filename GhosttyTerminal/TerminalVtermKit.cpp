/*
 * Implements the kit's handle-based calls on top of the config, app and surface objects. Config
 * and app handles are cast straight back to their types and belong to the caller until
 * configFree() or appFree(). Most surface calls first look the handle up in m_surfaces through
 * live(), so after surfaceFree() they do nothing or answer null, false or an empty value. The app
 * holds the owning reference to a surface, while the table holds only its handle. Surfaces are
 * freed before their app, as surfaceFree() is what takes a handle out of the table.
 */
#include "GhosttyTerminal/TerminalVtermKit.h"

#include "GhosttyTerminal/TerminalKitSettings.h"
#include "GhosttyTerminal/TerminalMainThread.h"
#include "GhosttyTerminal/TerminalVtermApp.h"
#include "GhosttyTerminal/TerminalVtermSurface.h"
#include "Library/core/RegularFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace kelvra {

namespace {

// What a config handle points at. The diagnostics are kept as UTF-8 byte arrays because
// configDiagnosticMessage() hands out pointers into them.
struct TerminalVtermConfig final : TerminalKitConfigObject {
    TerminalKitSettings settings;
    QList<QByteArray> diagnostics;
};

// The cast is unchecked, so the handle must come from configNew(). Null stays null, which lets
// callers test the result.
TerminalVtermConfig* configOf(TerminalKitConfig config)
{
    return static_cast<TerminalVtermConfig*>(config);
}

TerminalVtermApp* appOf(TerminalKitApp app)
{
    return static_cast<TerminalVtermApp*>(app);
}

} // namespace

// The first call creates the kit; a local static is initialized once even when several threads
// race for it.
TerminalKit& TerminalKit::standard()
{
    // Never destroyed: surfaces of a window still open at exit may call into it.
    static TerminalVtermKit* const kit = new TerminalVtermKit;
    return *kit;
}

// Compares the handle as a mere address and casts it only once it is found, so a handle already
// given to surfaceFree() can be asked about without touching freed memory.
TerminalVtermSurface* TerminalVtermKit::live(TerminalKitSurface surface) const
{
    return surface && m_surfaces.contains(surface) ? static_cast<TerminalVtermSurface*>(surface) : nullptr;
}

int TerminalVtermKit::initialize(int, char**)
{
    return 0;
}

TerminalKitConfig TerminalVtermKit::configNew()
{
    return new TerminalVtermConfig;
}

// A file that cannot be opened adds one diagnostic and leaves the settings as they were.
void TerminalVtermKit::configLoadFile(TerminalKitConfig config, const char* path)
{
    TerminalVtermConfig* target = configOf(config);
    if (!target || !path) {
        return;
    }
    // A configuration names its files; one that is a pipe would hold the window up.
    QFile file;
    if (!RegularFiles::openRegularFile(file, QFile::decodeName(path))) {
        target->diagnostics.append(
            QStringLiteral("cannot read %1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno))).toUtf8());
        return;
    }
    TerminalKitSettings::ReadResult result = TerminalKitSettings::read(QString::fromUtf8(file.readAll()));
    // Replaces the settings as a whole, while diagnostics are appended: after two files, the
    // second one's settings stand and the messages of both are listed.
    target->settings = result.settings;
    for (const QString& diagnostic : result.diagnostics) {
        target->diagnostics.append(diagnostic.toUtf8());
    }
}

// Nothing is left to do, since configLoadFile() stores settings that are already parsed; a config
// that loaded no file keeps the defaults.
void TerminalVtermKit::configFinalize(TerminalKitConfig) { }

quint32 TerminalVtermKit::configDiagnosticsCount(TerminalKitConfig config)
{
    return config ? quint32(configOf(config)->diagnostics.size()) : 0;
}

// Valid indexes run from 0 to the count less one: with two messages, index 2 answers null.
const char* TerminalVtermKit::configDiagnosticMessage(TerminalKitConfig config, quint32 index)
{
    if (!config || index >= quint32(configOf(config)->diagnostics.size())) {
        return nullptr;
    }
    // The pointer goes into the config's own byte array, so it must not be used after
    // configFree(), nor freed by the caller.
    return configOf(config)->diagnostics[qsizetype(index)].constData();
}

void TerminalVtermKit::configFree(TerminalKitConfig config)
{
    delete configOf(config);
}

// The app copies both the runtime callbacks and the settings, so the config may be freed once this
// returns.
TerminalKitApp TerminalVtermKit::appNew(const TerminalKitRuntimeConfig* runtime, TerminalKitConfig config)
{
    if (!runtime || !config) {
        return nullptr;
    }
    return new TerminalVtermApp(*runtime, configOf(config)->settings);
}

void* TerminalVtermKit::appUserdata(TerminalKitApp app)
{
    return app ? appOf(app)->runtime().userdata : nullptr;
}

void TerminalVtermKit::appTick(TerminalKitApp app)
{
    if (app) {
        appOf(app)->tick();
    }
}

// Reaches only the settings the app keeps for surfaces made later; one already open gets its own
// through surfaceUpdateConfig().
void TerminalVtermKit::appUpdateConfig(TerminalKitApp app, TerminalKitConfig config)
{
    if (app && config) {
        appOf(app)->setSettings(configOf(config)->settings);
    }
}

void TerminalVtermKit::appSetColorScheme(TerminalKitApp app, int scheme)
{
    if (app) {
        appOf(app)->setColorScheme(scheme);
    }
}

// The app's destructor shuts down the surfaces it still holds. Deleting null does nothing.
void TerminalVtermKit::appFree(TerminalKitApp app)
{
    delete appOf(app);
}

TerminalKitSurfaceConfig TerminalVtermKit::surfaceConfigNew()
{
    return {};
}

TerminalKitSurface TerminalVtermKit::surfaceNew(TerminalKitApp app, const TerminalKitSurfaceConfig* config)
{
    if (!app || !config) {
        return nullptr;
    }
    auto surface = std::make_shared<TerminalVtermSurface>(*appOf(app), *config);
    // Taken before the move below, which leaves `surface` empty.
    TerminalKitSurface handle = surface.get();
    appOf(app)->add(std::move(surface));
    m_surfaces.insert(handle);
    return handle;
}

void* TerminalVtermKit::surfaceUserdata(TerminalKitSurface surface)
{
    // Also asked from the action callback, which runs where the action arose (here always
    // the main thread).
    TerminalVtermSurface* target = live(surface);
    return target ? target->userdata() : nullptr;
}

void TerminalVtermKit::surfaceUpdateConfig(TerminalKitSurface surface, TerminalKitConfig config)
{
    if (TerminalVtermSurface* target = live(surface); target && config) {
        target->applySettings(configOf(config)->settings);
    }
}

// A second call with the same handle finds nothing live and returns, so a surface is shut down
// here once.
void TerminalVtermKit::surfaceFree(TerminalKitSurface surface)
{
    TerminalVtermSurface* target = live(surface);
    if (!target) {
        return;
    }
    // Out of the table first, so that a kit call made while the surface shuts down no longer finds
    // it.
    m_surfaces.remove(surface);
    target->shutDown();
    // Comes last because it may drop the last reference and destroy `target`. When this runs
    // inside the app's tick(), the copied list there keeps the object until the tick ends, and
    // isShutDown() makes the tick pass over it.
    target->app().remove(target);
}

// For calls that answer nothing: `statement` runs with `target` in scope, or not at all when the
// surface is not live. Calls with a result do their own lookup, to choose what to answer instead.
#define KELVRA_WITH_SURFACE(surface, statement)          \
    if (TerminalVtermSurface* target = live(surface)) { \
        statement;                                       \
    }

void TerminalVtermKit::surfaceSetSize(TerminalKitSurface surface, quint32 widthPixels, quint32 heightPixels)
{
    KELVRA_WITH_SURFACE(surface, target->setSize(widthPixels, heightPixels))
}

TerminalKitSurfaceSize TerminalVtermKit::surfaceSize(TerminalKitSurface surface)
{
    TerminalVtermSurface* target = live(surface);
    return target ? target->size() : TerminalKitSurfaceSize {};
}

// Only the horizontal scale is used; the vertical one is ignored.
void TerminalVtermKit::surfaceSetContentScale(TerminalKitSurface surface, double x, double)
{
    KELVRA_WITH_SURFACE(surface, target->setContentScale(x))
}

void TerminalVtermKit::surfaceSetFocus(TerminalKitSurface surface, bool focused)
{
    KELVRA_WITH_SURFACE(surface, target->setFocus(focused))
}

void TerminalVtermKit::surfaceSetOcclusion(TerminalKitSurface surface, bool visible)
{
    KELVRA_WITH_SURFACE(surface, target->setOcclusion(visible))
}

void TerminalVtermKit::surfaceRefresh(TerminalKitSurface surface)
{
    KELVRA_WITH_SURFACE(surface, target->refresh())
}

void TerminalVtermKit::surfaceDraw(TerminalKitSurface surface)
{
    KELVRA_WITH_SURFACE(surface, target->draw())
}

void TerminalVtermKit::surfaceSetColorScheme(TerminalKitSurface surface, int scheme)
{
    KELVRA_WITH_SURFACE(surface, target->setColorScheme(scheme))
}

void TerminalVtermKit::surfacePaint(TerminalKitSurface surface, QPainter& painter, const QRect& logicalRect)
{
    KELVRA_WITH_SURFACE(surface, target->paint(painter, logicalRect))
}

// The length bounds the text, so the bytes need no terminating zero.
void TerminalVtermKit::surfaceText(TerminalKitSurface surface, const char* utf8, uintptr_t length)
{
    KELVRA_WITH_SURFACE(surface, target->input().text(QByteArrayView(utf8, qsizetype(length))))
}

void TerminalVtermKit::surfacePreedit(TerminalKitSurface surface, const char* utf8, uintptr_t length)
{
    KELVRA_WITH_SURFACE(surface, target->preedit(QString::fromUtf8(utf8, qsizetype(length))))
}

bool TerminalVtermKit::surfaceBindingAction(TerminalKitSurface surface, const char* action, uintptr_t length)
{
    TerminalVtermSurface* target = live(surface);
    return target && target->input().bindingAction(QString::fromUtf8(action, qsizetype(length)));
}

bool TerminalVtermKit::surfaceKey(TerminalKitSurface surface, TerminalKitKeyEvent event)
{
    TerminalVtermSurface* target = live(surface);
    return target && target->input().key(event);
}

// The flags are cleared before the lookup, so the caller reads a defined value on every path. The
// binding itself depends on the event alone; the surface only has to be live.
bool TerminalVtermKit::surfaceKeyIsBinding(TerminalKitSurface surface, TerminalKitKeyEvent event, quint32* flags)
{
    if (flags) {
        *flags = 0;
    }
    TerminalVtermSurface* target = live(surface);
    return target && TerminalInputEncoder::bindingFor(event).has_value();
}

// Answers the modifiers unchanged, whether or not the surface is live.
quint32 TerminalVtermKit::surfaceKeyTranslationMods(TerminalKitSurface, quint32 mods)
{
    return mods;
}

QByteArray TerminalVtermKit::surfaceEncodeDirectKey(TerminalKitSurface surface, quint32 keycode)
{
    TerminalVtermSurface* target = live(surface);
    return target ? target->input().encodeDirectKey(keycode) : QByteArray();
}

// The four results are written unconditionally, so none of the pointers may be null; for a surface
// that is not live they stay 0.
void TerminalVtermKit::surfaceImePoint(TerminalKitSurface surface, double* x, double* y, double* width, double* height)
{
    *x = *y = *width = *height = 0;
    KELVRA_WITH_SURFACE(surface, target->imePoint(x, y, width, height))
}

void TerminalVtermKit::surfaceMousePos(TerminalKitSurface surface, double x, double y, quint32 mods)
{
    KELVRA_WITH_SURFACE(surface, target->input().mousePos(x, y, mods))
}

bool TerminalVtermKit::surfaceMouseButton(TerminalKitSurface surface, int state, int button, quint32 mods)
{
    TerminalVtermSurface* target = live(surface);
    return target && target->input().mouseButton(state, button, mods);
}

void TerminalVtermKit::surfaceMouseScroll(TerminalKitSurface surface, double dx, double dy, qint32 scrollMods)
{
    KELVRA_WITH_SURFACE(surface, target->input().mouseScroll(dx, dy, scrollMods))
}

bool TerminalVtermKit::surfaceHasSelection(TerminalKitSurface surface)
{
    TerminalVtermSurface* target = live(surface);
    return target && target->input().hasSelection();
}

// The tests run left to right, so a missing surface or a null `text` answers false before the
// input object is asked.
bool TerminalVtermKit::surfaceReadSelection(TerminalKitSurface surface, TerminalKitText* text)
{
    TerminalVtermSurface* target = live(surface);
    return target && text && target->input().readSelection(text);
}

bool TerminalVtermKit::surfaceQuicklookWord(TerminalKitSurface surface, TerminalKitText* text)
{
    TerminalVtermSurface* target = live(surface);
    return target && text && target->input().quicklookWord(text);
}

bool TerminalVtermKit::surfaceReadText(TerminalKitSurface surface, TerminalKitSelection selection, TerminalKitText* text)
{
    // The screen belongs to the main thread; a read from anywhere else has no answer.
    if (!TerminalMainThread::isCurrent()) {
        return false;
    }
    // Must stay below the thread check, since the table that live() reads belongs to the main
    // thread as well.
    TerminalVtermSurface* target = live(surface);
    return target && text && target->input().readText(selection, text);
}

// Ignores the surface, so a text can be released after its surface is gone. The buffer must come
// from new[], and clearing the pointer turns a repeated call into a harmless delete of null.
void TerminalVtermKit::surfaceFreeText(TerminalKitSurface, TerminalKitText* text)
{
    if (text) {
        delete[] text->text;
        text->text = nullptr;
        text->textLength = 0;
    }
}

void TerminalVtermKit::surfaceCompleteClipboardRequest(TerminalKitSurface surface, const char* utf8, void* state,
    bool confirmed)
{
    KELVRA_WITH_SURFACE(surface, target->input().completeClipboardRequest(utf8, state, confirmed))
}

void TerminalVtermKit::surfaceWriteBuffer(TerminalKitSurface surface, const char* bytes, uintptr_t length)
{
    // Any thread: the caller's session lock keeps the surface alive, so no lookup in the
    // main thread's table.
    if (surface && bytes && length > 0) {
        static_cast<TerminalVtermSurface*>(surface)->writeBuffer(QByteArrayView(bytes, qsizetype(length)));
    }
}

// Casts without a lookup, as surfaceWriteBuffer() does, so beyond the null test the caller must
// see to it that the surface is still alive.
void TerminalVtermKit::surfaceProcessExited(TerminalKitSurface surface, quint32 exitCode, quint64 runtimeMs)
{
    if (surface) {
        static_cast<TerminalVtermSurface*>(surface)->processExited(exitCode, runtimeMs);
    }
}

} // namespace kelvra

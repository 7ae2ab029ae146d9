/*
 * Implements the kit by storing arguments and handing back preset answers. Configuration text
 * flows from configLoadFile into a Config, is copied into the App by appNew, and from there into a
 * Surface by surfaceNew; the update calls replace one copy without touching the others. Input and
 * output calls append to the surface they name, while lifecycle calls also add a line to the
 * shared call log. Handles are heap objects that live until the matching free call, which also
 * takes apps and surfaces off the live lists.
 */
#include "tests/ghostty_terminal/RecordingTerminalKit.h"

#include <QFile>

#include <cstring>

namespace kelvra::test {

int RecordingTerminalKit::initialize(int, char**)
{
    calls.append(QStringLiteral("initialize"));
    return 0;
}

TerminalKitConfig RecordingTerminalKit::configNew()
{
    calls.append(QStringLiteral("configNew"));
    return failConfigNew ? nullptr : new Config;
}

// A file that cannot be opened leaves the contents as they were, empty for a new Config, and
// diagnose still runs on them. Its messages are added to those already there, so loading twice
// accumulates diagnostics.
void RecordingTerminalKit::configLoadFile(TerminalKitConfig config, const char* path)
{
    auto* target = static_cast<Config*>(config);
    target->path = QFile::decodeName(path);
    QFile file(target->path);
    if (file.open(QIODevice::ReadOnly)) {
        target->contents = QString::fromUtf8(file.readAll());
    }
    for (const QString& message : diagnose(target->contents)) {
        target->diagnostics.append(message.toUtf8());
    }
    calls.append(QStringLiteral("configLoadFile"));
}

void RecordingTerminalKit::configFinalize(TerminalKitConfig)
{
    calls.append(QStringLiteral("configFinalize"));
}

quint32 RecordingTerminalKit::configDiagnosticsCount(TerminalKitConfig config)
{
    return quint32(static_cast<Config*>(config)->diagnostics.size());
}

// The pointer refers to bytes held by the Config, so it is good only until configFree. The index
// must be below configDiagnosticsCount.
const char* RecordingTerminalKit::configDiagnosticMessage(TerminalKitConfig config, quint32 index)
{
    return static_cast<Config*>(config)->diagnostics[qsizetype(index)].constData();
}

void RecordingTerminalKit::configFree(TerminalKitConfig config)
{
    calls.append(QStringLiteral("configFree"));
    delete static_cast<Config*>(config);
}

TerminalKitApp RecordingTerminalKit::appNew(const TerminalKitRuntimeConfig* runtime, TerminalKitConfig config)
{
    auto* app = new App;
    // The runtime struct and the contents are copied, so the App does not need the caller's struct
    // or the Config after this call.
    app->runtime = *runtime;
    app->contents = static_cast<Config*>(config)->contents;
    liveApps.append(app);
    calls.append(QStringLiteral("appNew"));
    return app;
}

void* RecordingTerminalKit::appUserdata(TerminalKitApp app)
{
    return static_cast<App*>(app)->runtime.userdata;
}

void RecordingTerminalKit::appTick(TerminalKitApp)
{
    ++appTicks;
}

// Surfaces that already exist keep their contents; only surfaces created afterwards pick up the
// new text.
void RecordingTerminalKit::appUpdateConfig(TerminalKitApp app, TerminalKitConfig config)
{
    static_cast<App*>(app)->contents = static_cast<Config*>(config)->contents;
    calls.append(QStringLiteral("appUpdateConfig"));
}

void RecordingTerminalKit::appSetColorScheme(TerminalKitApp app, int scheme)
{
    static_cast<App*>(app)->colorScheme = scheme;
    calls.append(QStringLiteral("appSetColorScheme %1").arg(scheme));
}

void RecordingTerminalKit::appFree(TerminalKitApp app)
{
    // Taken off the list before the delete, so the list does not keep a pointer to a freed App.
    liveApps.removeAll(static_cast<App*>(app));
    delete static_cast<App*>(app);
    calls.append(QStringLiteral("appFree"));
}

TerminalKitSurfaceConfig RecordingTerminalKit::surfaceConfigNew()
{
    return {};
}

TerminalKitSurface RecordingTerminalKit::surfaceNew(TerminalKitApp app, const TerminalKitSurfaceConfig* config)
{
    // Logged before the failure check, so a refused creation still appears in the call log.
    calls.append(QStringLiteral("surfaceNew"));
    if (failSurfaceNew) {
        return nullptr;
    }
    auto* surface = new Surface;
    surface->config = *config;
    // The struct copy would otherwise keep a pointer to a string this kit does not own, so it is
    // cleared and cannot be read later.
    surface->config.working_directory = nullptr;
    surface->app = static_cast<App*>(app);
    // A surface may be created without an app, as the session tests do; its contents are then
    // empty.
    surface->contents = surface->app ? surface->app->contents : QString();
    liveSurfaces.append(surface);
    return surface;
}

void* RecordingTerminalKit::surfaceUserdata(TerminalKitSurface surface)
{
    return surfaceOf(surface)->config.userdata;
}

void RecordingTerminalKit::surfaceUpdateConfig(TerminalKitSurface surface, TerminalKitConfig config)
{
    surfaceOf(surface)->contents = static_cast<Config*>(config)->contents;
    calls.append(QStringLiteral("surfaceUpdateConfig"));
}

void RecordingTerminalKit::surfaceFree(TerminalKitSurface surface)
{
    liveSurfaces.removeAll(surfaceOf(surface));
    delete surfaceOf(surface);
    calls.append(QStringLiteral("surfaceFree"));
}

void RecordingTerminalKit::surfaceSetSize(TerminalKitSurface surface, quint32 widthPixels, quint32 heightPixels)
{
    surfaceOf(surface)->width = widthPixels;
    surfaceOf(surface)->height = heightPixels;
    calls.append(QStringLiteral("surfaceSetSize %1x%2").arg(widthPixels).arg(heightPixels));
}

// Whole cells only, since integer division drops the remainder: with 10 by 20 cells, 805 by 490
// pixels gives 80 columns and 24 rows, while the pixel size comes back unrounded. Before any
// surfaceSetSize the grid is 0 by 0.
TerminalKitSurfaceSize RecordingTerminalKit::surfaceSize(TerminalKitSurface surface)
{
    const Surface* target = surfaceOf(surface);
    return { quint16(target->width / cellWidth), quint16(target->height / cellHeight), target->width, target->height,
        cellWidth, cellHeight };
}

// Only the horizontal scale is kept.
void RecordingTerminalKit::surfaceSetContentScale(TerminalKitSurface surface, double x, double)
{
    surfaceOf(surface)->scale = x;
}

void RecordingTerminalKit::surfaceSetFocus(TerminalKitSurface surface, bool focused)
{
    surfaceOf(surface)->focused = focused;
    calls.append(QStringLiteral("surfaceSetFocus %1").arg(focused));
}

void RecordingTerminalKit::surfaceSetOcclusion(TerminalKitSurface surface, bool visible)
{
    surfaceOf(surface)->visible = visible;
    calls.append(QStringLiteral("surfaceSetOcclusion %1").arg(visible));
}

void RecordingTerminalKit::surfaceRefresh(TerminalKitSurface)
{
    ++refreshes;
}

void RecordingTerminalKit::surfaceDraw(TerminalKitSurface)
{
    ++draws;
}

void RecordingTerminalKit::surfaceSetColorScheme(TerminalKitSurface surface, int scheme)
{
    surfaceOf(surface)->colorScheme = scheme;
}

void RecordingTerminalKit::surfacePaint(TerminalKitSurface, QPainter&, const QRect&) { }

// The length sets the end of the text, so the bytes need no terminator; the same goes for preedits
// and binding actions.
void RecordingTerminalKit::surfaceText(TerminalKitSurface surface, const char* utf8, uintptr_t length)
{
    surfaceOf(surface)->texts.append(QString::fromUtf8(utf8, qsizetype(length)));
}

void RecordingTerminalKit::surfacePreedit(TerminalKitSurface surface, const char* utf8, uintptr_t length)
{
    surfaceOf(surface)->preedits.append(QString::fromUtf8(utf8, qsizetype(length)));
}

bool RecordingTerminalKit::surfaceBindingAction(TerminalKitSurface surface, const char* action, uintptr_t length)
{
    surfaceOf(surface)->bindings.append(QString::fromUtf8(action, qsizetype(length)));
    return true;
}

bool RecordingTerminalKit::surfaceKey(TerminalKitSurface surface, TerminalKitKeyEvent event)
{
    surfaceOf(surface)->keys.append(event);
    // The recorded event holds only a pointer to its text, so the text is copied here while it can
    // still be read. A null text adds a null string, which keeps both lists at the same index for
    // each key.
    surfaceOf(surface)->keyTexts.append(event.text ? QString::fromUtf8(event.text) : QString());
    return keyResult;
}

// Only the keycode decides; modifiers are not compared, and the flags output is left unwritten.
bool RecordingTerminalKit::surfaceKeyIsBinding(TerminalKitSurface, TerminalKitKeyEvent event, quint32*)
{
    return bindingKeys.contains(event.keycode);
}

quint32 RecordingTerminalKit::surfaceKeyTranslationMods(TerminalKitSurface, quint32 mods)
{
    return mods;
}

QByteArray RecordingTerminalKit::surfaceEncodeDirectKey(TerminalKitSurface, quint32)
{
    return directKeyBytes;
}

void RecordingTerminalKit::surfaceImePoint(TerminalKitSurface, double* x, double* y, double* width, double* height)
{
    *x = 10;
    *y = 20;
    *width = 8;
    *height = 16;
}

void RecordingTerminalKit::surfaceMousePos(TerminalKitSurface surface, double x, double y, quint32)
{
    surfaceOf(surface)->positions.append({ x, y });
}

bool RecordingTerminalKit::surfaceMouseButton(TerminalKitSurface surface, int state, int button, quint32 mods)
{
    surfaceOf(surface)->buttons.append({ state, button, mods });
    return true;
}

void RecordingTerminalKit::surfaceMouseScroll(TerminalKitSurface surface, double dx, double dy, qint32 scrollMods)
{
    surfaceOf(surface)->scrolls.append({ dx, dy, scrollMods });
}

bool RecordingTerminalKit::surfaceHasSelection(TerminalKitSurface)
{
    return hasSelection;
}

// Copies the text into a new buffer that the caller must hand to surfaceFreeText. Without a source
// it returns false and leaves the output untouched.
bool RecordingTerminalKit::fill(TerminalKitText* text, const std::optional<std::tuple<QString, quint32, quint32>>& source)
{
    if (!source) {
        return false;
    }
    const QByteArray bytes = std::get<0>(*source).toUtf8();
    char* copy = new char[size_t(bytes.size()) + 1];
    // The extra byte is the terminator QByteArray keeps after its data, and the reported length
    // leaves it out: a text of two UTF-8 bytes copies three and reports 2.
    std::memcpy(copy, bytes.constData(), size_t(bytes.size()) + 1);
    text->text = copy;
    text->textLength = uintptr_t(bytes.size());
    text->offsetStart = std::get<1>(*source);
    text->offsetLength = std::get<2>(*source);
    return true;
}

bool RecordingTerminalKit::surfaceReadSelection(TerminalKitSurface, TerminalKitText* text)
{
    return fill(text, selection);
}

bool RecordingTerminalKit::surfaceQuicklookWord(TerminalKitSurface, TerminalKitText* text)
{
    return fill(text, word);
}

bool RecordingTerminalKit::surfaceReadText(TerminalKitSurface, TerminalKitSelection, TerminalKitText* text)
{
    // The requested range is ignored: any selection gets the whole preset text with both offsets
    // 0. An empty string still counts as a successful read; only an unset one returns false.
    return screenText ? fill(text, std::tuple(*screenText, 0u, 0u)) : false;
}

void RecordingTerminalKit::surfaceFreeText(TerminalKitSurface, TerminalKitText* text)
{
    // Matches the array allocation in fill. Clearing the pointer makes a second call on the same
    // text do nothing.
    delete[] text->text;
    text->text = nullptr;
}

void RecordingTerminalKit::surfaceCompleteClipboardRequest(TerminalKitSurface, const char* utf8, void* state, bool confirmed)
{
    // A null text is recorded as a null string, and the state pointer is stored without being
    // looked into.
    completedRequests.append({ utf8 ? QString::fromUtf8(utf8) : QString(), state, confirmed });
}

void RecordingTerminalKit::surfaceWriteBuffer(TerminalKitSurface surface, const char* bytes, uintptr_t length)
{
    Surface* target = surfaceOf(surface);
    // Held over both updates, so writes from several threads do not mix their bytes and the count
    // stays in step with the buffer.
    const std::lock_guard guard(target->writeLock);
    target->written.append(bytes, qsizetype(length));
    ++target->writes;
}

void RecordingTerminalKit::surfaceProcessExited(TerminalKitSurface surface, quint32 exitCode, quint64 runtimeMs)
{
    // A later exit replaces an earlier one; unset means no exit was reported.
    surfaceOf(surface)->exited = std::pair(exitCode, runtimeMs);
}

} // namespace kelvra::test

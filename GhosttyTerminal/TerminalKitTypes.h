#pragma once
// The handles, codes and records that cross the terminal kit's interface. The numbers are
// the kit's own and are kept as they are: action tags and payload words, targets, surface
// contexts, backends, colour schemes, key actions, mouse states and buttons, modifier and
// scroll bits, clipboard requests, text points, link kinds and progress states.

#include "GhosttyTerminal/TerminalGridMetrics.h"

#include <Qt>
#include <QRectF>
#include <QtGlobal>

#include <cstdint>

namespace kelvra {

// Each kit derives its objects from these; to everyone else they are opaque.
struct TerminalKitConfigObject {
    virtual ~TerminalKitConfigObject() = default;
};
struct TerminalKitAppObject {
    virtual ~TerminalKitAppObject() = default;
};
struct TerminalKitSurfaceObject {
    virtual ~TerminalKitSurfaceObject() = default;
};
using TerminalKitConfig = TerminalKitConfigObject*;
using TerminalKitApp = TerminalKitAppObject*;
using TerminalKitSurface = TerminalKitSurfaceObject*;

namespace TerminalKitCode {

// Action tags and the names the debug log gives them.
inline constexpr quint32 actionCellSize = 25;
inline constexpr quint32 actionRender = 27;
inline constexpr quint32 actionDesktopNotification = 31;
inline constexpr quint32 actionSetTitle = 32;
inline constexpr quint32 actionSetTabTitle = 33;
inline constexpr quint32 actionPwd = 35;
inline constexpr quint32 actionMouseOverLink = 38;
inline constexpr quint32 actionReloadConfig = 47;
inline constexpr quint32 actionConfigChange = 48;
inline constexpr quint32 actionRingBell = 50;
inline constexpr quint32 actionOpenUrl = 54;
inline constexpr quint32 actionProgressReport = 56;
inline constexpr quint32 actionCommandFinished = 58;

inline constexpr int targetApp = 0;
inline constexpr int targetSurface = 1;

inline constexpr int contextWindow = 0;
inline constexpr int contextTab = 1;
inline constexpr int contextSplit = 2;

inline constexpr int backendExec = 0;
inline constexpr int backendInMemory = 1;

inline constexpr int colorSchemeLight = 0;
inline constexpr int colorSchemeDark = 1;

// The platform record holds a `TerminalKitPlatformView`.
inline constexpr int platformQtWidget = 1;

inline constexpr int keyRelease = 0;
inline constexpr int keyPress = 1;
inline constexpr int keyRepeat = 2;

inline constexpr int mouseRelease = 0;
inline constexpr int mousePress = 1;
inline constexpr int mouseButtonLeft = 1;
inline constexpr int mouseButtonRight = 2;
inline constexpr int mouseButtonOther = 3;

inline constexpr int clipboardStandard = 0;
inline constexpr int clipboardSelection = 1;

// Why the kit asks before it hands clipboard text to the program.
inline constexpr quint32 clipboardRequestPaste = 0;
inline constexpr quint32 clipboardRequestOsc52Read = 1;
inline constexpr quint32 clipboardRequestOsc52Write = 2;

inline constexpr int pointActive = 0;
inline constexpr int pointViewport = 1;
inline constexpr int pointScreen = 2;
inline constexpr int pointHistory = 3;
inline constexpr int coordExact = 0;
inline constexpr int coordTopLeft = 1;
inline constexpr int coordBottomRight = 2;

inline constexpr quint32 urlKindUnknown = 0;
inline constexpr quint32 urlKindText = 1;
inline constexpr quint32 urlKindHtml = 2;

inline constexpr quint32 progressRemove = 0;
inline constexpr quint32 progressSet = 1;
inline constexpr quint32 progressError = 2;
inline constexpr quint32 progressIndeterminate = 3;
inline constexpr quint32 progressPause = 4;

} // namespace TerminalKitCode

// An action: its tag and the payload union of three 64-bit words.
struct TerminalKitAction {
    quint32 tag = 0;
    quint64 words[3] = { 0, 0, 0 };
};

struct TerminalKitTarget {
    int tag = TerminalKitCode::targetApp;
    TerminalKitSurface surface = nullptr;
};

struct TerminalKitClipboardContent {
    const char* mime = nullptr;
    const char* data = nullptr;
};

// The runtime callback record, in the kit's field order.
struct TerminalKitRuntimeConfig {
    void* userdata = nullptr;
    bool supportsSelectionClipboard = false;
    void (*wakeupCallback)(void* userdata) = nullptr;
    bool (*actionCallback)(TerminalKitApp app, TerminalKitTarget target, TerminalKitAction action) = nullptr;
    bool (*readClipboardCallback)(void* surfaceUserdata, int clipboard, void* state) = nullptr;
    void (*confirmReadClipboardCallback)(void* surfaceUserdata, const char* text, void* state, quint32 request) = nullptr;
    void (*writeClipboardCallback)(void* surfaceUserdata, int clipboard, const TerminalKitClipboardContent* content,
        size_t count) = nullptr;
    void (*closeSurfaceCallback)(void* surfaceUserdata, bool processAlive) = nullptr;
};

// What the kit needs of the native view it draws for: a repaint of part of it and the
// pointer shape (a hand over a link). Implemented by the view; main thread only.
class TerminalKitPlatformView {
public:
    virtual ~TerminalKitPlatformView() = default;
    virtual void terminalKitNeedsDisplay(const QRectF& logicalRect) = 0;
    virtual void terminalKitSetPointerShape(Qt::CursorShape shape) = 0;
};

struct TerminalKitEnvVar {
    const char* key = nullptr;
    const char* value = nullptr;
};

// The surface configuration record, in the kit's field order.
struct TerminalKitSurfaceConfig {
    int platform_tag = 0;
    struct {
        TerminalKitPlatformView* view = nullptr;
    } platform;
    void* userdata = nullptr;
    int backend = TerminalKitCode::backendExec;
    void* receive_userdata = nullptr;
    void (*receive_buffer)(void* userdata, const quint8* bytes, size_t length) = nullptr;
    void (*receive_resize)(void* userdata, quint16 columns, quint16 rows, quint32 widthPixels,
        quint32 heightPixels) = nullptr;
    double scale_factor = 1.0;
    float font_size = 0; // 0: the configuration's
    const char* working_directory = nullptr;
    const char* command = nullptr;
    const TerminalKitEnvVar* env_vars = nullptr;
    size_t env_var_count = 0;
    const char* initial_input = nullptr;
    bool wait_after_command = false;
    int context = TerminalKitCode::contextWindow;
};

// The grid of a surface: columns, rows, pixel size and cell size in pixels.
using TerminalKitSurfaceSize = TerminalGridMetrics;

// A text read from a surface; the kit owns `text` until it is handed back.
struct TerminalKitText {
    double topLeftX = 0;
    double topLeftY = 0;
    quint32 offsetStart = 0;
    quint32 offsetLength = 0;
    const char* text = nullptr;
    uintptr_t textLength = 0;
};

struct TerminalKitPoint {
    int tag = TerminalKitCode::pointViewport;
    int coord = TerminalKitCode::coordExact;
    quint32 x = 0;
    quint32 y = 0;
};

struct TerminalKitSelection {
    TerminalKitPoint topLeft;
    TerminalKitPoint bottomRight;
    bool rectangle = false;
};

// A key event. `keycode` is the Qt key (Qt::Key); mods are `TerminalInputModifiers` bits.
struct TerminalKitKeyEvent {
    int action = TerminalKitCode::keyPress;
    quint32 mods = 0;
    quint32 consumedMods = 0;
    quint32 keycode = 0;
    const char* text = nullptr;
    quint32 unshiftedCodepoint = 0;
    bool composing = false;
};

} // namespace kelvra

#pragma once
// One terminal of our kit: our screen on libvterm's state layer with a 10,000-line scrollback, fed from a
// host session or a shell in a pseudo-terminal, drawn row by damaged row into a frame,
// with keyboard, mouse, selection, clipboard and link handling. libvterm is touched on the
// main thread only: bytes that arrive elsewhere are queued under `m_queueLock` and the
// application is woken; its tick feeds them in, and replies leave from the tick.

#include "GhosttyTerminal/TerminalControlStringScanner.h"
#include "GhosttyTerminal/TerminalKitSettings.h"
#include "GhosttyTerminal/TerminalKitTypes.h"
#include "GhosttyTerminal/TerminalRenderer.h"
#include "GhosttyTerminal/TerminalScreen.h"
#include "GhosttyTerminal/TerminalScrollback.h"

#include <vterm.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kelvra {

class TerminalPseudoTerminal;
class TerminalVtermApp;

class TerminalVtermSurface final : public TerminalKitSurfaceObject, private TerminalScreen::Delegate {
public:
    TerminalVtermSurface(TerminalVtermApp& app, const TerminalKitSurfaceConfig& config);
    ~TerminalVtermSurface() override;

    void* userdata() const { return m_userdata; }
    TerminalVtermApp& app() const { return m_app; }
    // Stops the shell and every callback; the object may outlive this while a tick holds it.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }

    // Any thread.
    void writeBuffer(QByteArrayView bytes);
    void processExited(quint32 exitCode, quint64 runtimeMs);

    // Main thread.
    void process();
    void applySettings(const TerminalKitSettings& settings);
    void setSize(quint32 widthPixels, quint32 heightPixels);
    TerminalKitSurfaceSize size() const;
    void setContentScale(double scale);
    void setFocus(bool focused);
    void setOcclusion(bool visible);
    void setColorScheme(int scheme) { m_colorScheme = scheme; }
    void refresh();
    void draw();
    void paint(QPainter& painter, const QRect& logicalRect) const;
    // Marks the whole frame for the next draw.
    void invalidate();

    void text(QByteArrayView utf8);
    void preedit(const QString& text);
    bool bindingAction(const QString& action);
    bool key(const TerminalKitKeyEvent& event);
    bool keyIsBinding(const TerminalKitKeyEvent& event) const;
    QByteArray encodeDirectKey(quint32 keycode);
    void imePoint(double* x, double* y, double* width, double* height) const;
    void mousePos(double x, double y, quint32 mods);
    bool mouseButton(int state, int button, quint32 mods);
    void mouseScroll(double dx, double dy, qint32 scrollMods);

    bool hasSelection() const;
    bool readSelection(TerminalKitText* text) const;
    bool quicklookWord(TerminalKitText* text) const;
    bool readText(const TerminalKitSelection& selection, TerminalKitText* text) const;
    void completeClipboardRequest(const char* utf8, void* state, bool confirmed);

    // libvterm's output: replies, keys, mouse reports.
    void onOutput(const char* bytes, size_t length);

private:
    // What the screen reports as the bytes are fed.
    void screenDamaged(int startRow, int endRow) override;
    void screenCursorMoved(VTermPos pos, VTermPos oldPos, bool visible) override;
    void screenPropertyChanged(VTermProp prop, const VTermValue& value) override;
    void screenBell() override;
    void screenLinePushed() override;
    void screenLinePopped() override;

    struct Position {
        qint64 line = 0; // stable line number (scrollback and screen)
        int column = 0;
        friend auto operator<=>(const Position&, const Position&) = default;
    };
    enum class SelectionUnit { character, word, line };
    struct Selection {
        Position anchor;
        Position head;
        SelectionUnit unit = SelectionUnit::character;
        bool active = false;
    };
    struct QueueItem {
        QByteArray bytes;
        std::optional<std::pair<quint32, quint64>> exit;
        bool shellEnded = false;
    };
    struct PendingAction {
        quint32 tag = 0;
        quint64 words[3] = { 0, 0, 0 };
        QByteArray first;
        QByteArray second;
        // Which words point at the texts: 0 none; else word index + 1.
        int firstWord = 0;
        int secondWord = 0;
    };
    struct ClipboardRequest {
        quint32 kind = 0;
        char selector = 'c';
        std::unique_ptr<int> state; // its address is the request's identity
    };
    struct Link {
        qint64 line = 0;
        int start = 0;
        int end = 0; // exclusive
        QString url;
        friend bool operator==(const Link&, const Link&) = default;
    };

    // Input.
    void feedTerminal(QByteArrayView bytes);
    void handleControlString(TerminalControlStringScanner::Kind kind, QByteArrayView payload, QByteArrayView sequence);
    void handleOsc(QByteArrayView payload);
    void handleClipboardOsc(const QString& arguments);
    void answerColorQuery(int which);
    void flushOutput();
    void wake();
    void queueRender();
    void queueAction(PendingAction action);
    void queueTextAction(quint32 tag, const QByteArray& first, const QByteArray& second = {});
    void dispatchActions();
    bool encodeText(const QString& text, quint32 mods);
    void paste(const QString& text);
    void requestClipboard(quint32 kind, char selector);
    void afterTyping();
    bool inputStopped() const;
    QByteArray captureOutput(const std::function<void()>& produce);

    // Geometry and lines.
    int paddingX() const;
    int paddingY() const;
    qint64 firstScreenLine() const;
    qint64 topVisibleLine() const;
    TerminalLine lineByNumber(qint64 number) const;
    TerminalLine screenLine(int row) const;
    std::optional<Position> positionAt(double x, double y) const;
    void markRowDirty(int viewportRow);
    void markAllDirty();
    void scrollViewport(int lines);
    void updateBlinkTimer();
    void reconfigureRenderer();

    // Selection and links.
    std::pair<Position, Position> orderedSelection() const;
    TerminalRenderer::RowSelection rowSelection(qint64 line) const;
    QString textBetween(Position start, Position end) const;
    quint32 offsetOf(Position position) const;
    std::pair<int, int> wordAt(const TerminalLine& line, int column) const;
    void selectAll();
    void clearSelection();
    void extendSelection(Position to);
    std::optional<Link> linkAt(Position position) const;
    void updateHoverLink(quint32 mods);
    bool fillText(TerminalKitText* record, const QString& text, Position start, Position end) const;

    TerminalVtermApp& m_app;
    void* m_userdata = nullptr;
    TerminalKitPlatformView* m_view = nullptr;
    bool m_inMemory = false;
    void* m_receiveUserdata = nullptr;
    void (*m_receiveBuffer)(void*, const quint8*, size_t) = nullptr;
    void (*m_receiveResize)(void*, quint16, quint16, quint32, quint32) = nullptr;
    std::unique_ptr<TerminalPseudoTerminal> m_shell;

    VTerm* m_vterm = nullptr;
    VTermState* m_state = nullptr;
    QByteArray* m_capture = nullptr;
    QByteArray m_output;
    TerminalControlStringScanner m_scanner;
    TerminalScrollback m_scrollback;
    std::unique_ptr<TerminalScreen> m_screen;

    std::mutex m_queueLock;
    std::vector<QueueItem> m_queue;
    qsizetype m_queuedBytes = 0;
    bool m_reliefPosted = false;

    TerminalKitSettings m_settings;
    TerminalRenderer m_renderer;
    double m_scale = 1;
    float m_fontSizeOverride = 0;
    quint32 m_widthPixels = 0;
    quint32 m_heightPixels = 0;
    int m_rows = 24;
    int m_columns = 80;
    QImage m_frame;
    std::vector<bool> m_dirtyRows;
    bool m_allDirty = true;
    bool m_hasBlinkText = false;
    int m_viewportOffset = 0;

    VTermPos m_cursor { 0, 0 };
    bool m_cursorVisible = true;
    std::optional<TerminalCursorStyle> m_programCursorStyle;
    std::optional<bool> m_programCursorBlink;
    bool m_tracking = false; // libvterm property changes before this are its defaults
    int m_mouseMode = VTERM_PROP_MOUSE_NONE;
    bool m_altScreen = false;
    bool m_focused = false;
    bool m_visible = true;
    int m_colorScheme = 0;
    QTimer m_blinkTimer;
    bool m_blinkOn = true;
    QString m_preedit;

    Selection m_selection;
    bool m_selecting = false;
    std::optional<Position> m_pointer;
    QPointF m_pointerPoint;
    quint32 m_lastMods = 0;
    int m_clickCount = 0;
    QElapsedTimer m_lastClick;
    std::optional<Position> m_lastClickPosition;
    double m_scrollRemainder = 0;
    std::optional<Link> m_hoverLink;

    std::vector<PendingAction> m_pendingActions;
    bool m_needsRender = false;
    std::vector<ClipboardRequest> m_clipboardRequests;
    std::optional<qint64> m_commandStartedNs;
    std::optional<qint64> m_lastNotificationNs;
    bool m_inputStopped = false;
    bool m_shutDown = false;
    // Lets work queued on the main thread see that the surface was shut down.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace kelvra

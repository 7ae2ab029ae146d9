#pragma once
// One terminal of our kit: our screen on libvterm's state layer with a 10,000-line scrollback,
// fed from a host session or a shell in a pseudo-terminal, drawn row by damaged row into a
// frame. A front over its parts: the output queue between threads, the program's output, the
// host output, the metrics, the viewport, the cursor, the user's input and the action queue.
// libvterm is touched on the main thread only: bytes that arrive elsewhere wait in the output
// queue and the application is woken; its tick feeds them in, and replies leave from the tick.

#include "GhosttyTerminal/TerminalActionQueue.h"
#include "GhosttyTerminal/TerminalCursor.h"
#include "GhosttyTerminal/TerminalHostOutput.h"
#include "GhosttyTerminal/TerminalKitTypes.h"
#include "GhosttyTerminal/TerminalLines.h"
#include "GhosttyTerminal/TerminalMetrics.h"
#include "GhosttyTerminal/TerminalOutputQueue.h"
#include "GhosttyTerminal/TerminalProgramOutput.h"
#include "GhosttyTerminal/TerminalScreen.h"
#include "GhosttyTerminal/TerminalScrollback.h"
#include "GhosttyTerminal/TerminalUserInput.h"
#include "GhosttyTerminal/TerminalViewport.h"

#include <vterm.h>

#include <atomic>
#include <memory>

namespace kelvra {

class TerminalVtermApp;

class TerminalVtermSurface final : public TerminalKitSurfaceObject,
                                   private TerminalScreen::Delegate,
                                   private TerminalUserInput::Delegate {
public:
    TerminalVtermSurface(TerminalVtermApp& app, const TerminalKitSurfaceConfig& config);
    ~TerminalVtermSurface() override;

    void* userdata() const { return m_userdata; }
    TerminalVtermApp& app() const { return m_app; }
    // Keys, text, the pointer, the selection and the clipboard.
    TerminalUserInput& input() { return *m_input; }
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
    void refresh() { dispatchActions(); }
    void draw();
    void paint(QPainter& painter, const QRect& logicalRect) const;
    // Marks the whole frame for the next draw.
    void invalidate() { m_viewport.markAll(); }
    void preedit(const QString& text);
    void imePoint(double* x, double* y, double* width, double* height) const;

private:
    // What the screen reports as the bytes are fed.
    void screenDamaged(int startRow, int endRow) override;
    void screenCursorMoved(VTermPos pos, VTermPos oldPos, bool visible) override;
    void screenPropertyChanged(VTermProp prop, const VTermValue& value) override;
    void screenBell() override;
    void screenLinePushed() override;
    void screenLinePopped() override;

    // What the user's input asks.
    void wake() override;
    void dispatchActions() override;
    void setPointerShape(Qt::CursorShape shape) override;
    // The selection clipboard only where the host has one.
    bool writeClipboard(int clipboard, const QByteArray& text) override;
    bool readClipboard(int clipboard, void* state) override;
    bool confirmClipboardRead(const char* text, void* state, quint32 kind) override;

    bool hostHasClipboard(int clipboard) const;
    void flushOutput();
    // A frame is due: the host is asked for a render and a tick.
    void changed();
    qint64 topVisibleLine() const { return m_viewport.topLine(m_lines->firstScreenLine()); }
    void markCursorRow() { m_viewport.markScreenRow(m_cursor.position().row); }
    void reconfigureRenderer();
    void drawRow(QPainter& painter, int row, qint64 top);

    TerminalVtermApp& m_app;
    void* m_userdata = nullptr;
    TerminalKitPlatformView* m_view = nullptr;
    VTerm* m_vterm = nullptr;
    TerminalHostOutput m_host;
    TerminalOutputQueue m_queue;
    TerminalActionQueue m_actions;
    TerminalMetrics m_metrics;
    TerminalScrollback m_scrollback;
    std::unique_ptr<TerminalScreen> m_screen;
    std::unique_ptr<TerminalLines> m_lines;
    std::unique_ptr<TerminalProgramOutput> m_programOutput;
    std::unique_ptr<TerminalUserInput> m_input;
    TerminalViewport m_viewport;
    TerminalCursor m_cursor;
    int m_colorScheme = 0;
    QString m_preedit;
    bool m_shutDown = false;
    // Lets work queued on the main thread see that the surface was shut down.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace kelvra

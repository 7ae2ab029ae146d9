#pragma once
// What the user does to one terminal of our kit: keys, typed and composed text, the kit's
// bindings, the pointer (reports to the program, selection, links under Control), the wheel,
// pastes and the clipboard reads they wait for, and the texts read back out (the selection,
// the word under the pointer, a range). As on every Linux terminal, a finished selection
// becomes the selection clipboard (X's primary selection) and the middle button pastes it,
// where the host has one. It owns the selection, the pointer, the pending clipboard requests
// and what the program asked of the pointer and the screen; it encodes into the host output,
// reads the lines, scrolls the viewport, queues actions, and asks its delegate for the rest.
// Main thread only.

#include "GhosttyTerminal/TerminalClipboardRequests.h"
#include "GhosttyTerminal/TerminalInputEncoder.h"
#include "GhosttyTerminal/TerminalKitTypes.h"
#include "GhosttyTerminal/TerminalLinkFinder.h"
#include "GhosttyTerminal/TerminalPosition.h"
#include "GhosttyTerminal/TerminalSelection.h"

#include <optional>

namespace kelvra {

class TerminalActionQueue;
class TerminalHostOutput;
class TerminalLines;
class TerminalMetrics;
class TerminalViewport;

class TerminalUserInput {
public:
    // What the input asks of its terminal and the terminal's host.
    class Delegate {
    public:
        // Bytes wait in the host output or a frame is due: the host is to tick.
        virtual void wake() = 0;
        // The queued actions go to the host now, while the user's gesture is current.
        virtual void dispatchActions() = 0;
        virtual void setPointerShape(Qt::CursorShape shape) = 0;
        // `clipboard`: the kit's clipboard code. False when the host has no such clipboard.
        virtual bool writeClipboard(int clipboard, const QByteArray& text) = 0;
        // Asks the host for the clipboard's text, which it hands to completeClipboardRequest
        // with `state`; false when the host has no such clipboard or will not answer.
        virtual bool readClipboard(int clipboard, void* state) = 0;
        // Asks the user whether `text` may be used for the request `state` (of the kit's
        // request `kind`); the host hands it back confirmed. False when the host cannot ask.
        virtual bool confirmClipboardRead(const char* text, void* state, quint32 kind) = 0;

    protected:
        ~Delegate() = default;
    };

    // Everything given outlives this.
    TerminalUserInput(VTerm* vterm, TerminalHostOutput& host, const TerminalLines& lines, TerminalViewport& viewport,
        TerminalActionQueue& actions, const TerminalMetrics& metrics, Delegate& delegate);

    // What the program asked: whether it takes the pointer's reports (any mode but none), and
    // whether its alternate screen shows. A switch of screens ends the selection, whose text
    // is not shown any more.
    void setPointerReports(bool reported) { m_pointerReports = reported; }
    void setAlternateScreen(bool alternate);
    // The terminal shut down: nothing the user does counts any more.
    void shutDown();

    const TerminalSelection& selection() const { return m_selection; }

    void text(QByteArrayView utf8);
    bool bindingAction(const QString& action);
    bool key(const TerminalKitKeyEvent& event);
    QByteArray encodeDirectKey(quint32 keycode) { return m_encoder.directKey(keycode); }
    void mousePos(double x, double y, quint32 mods);
    bool mouseButton(int state, int button, quint32 mods);
    void mouseScroll(double dx, double dy, qint32 scrollMods);
    void completeClipboardRequest(const char* utf8, void* state, bool confirmed);
    // A program asked to read the clipboard.
    void requestClipboard(quint32 kind, char selector, int clipboard = TerminalKitCode::clipboardStandard);

    bool hasSelection() const { return m_selection.isActive(); }
    bool readSelection(TerminalKitText* text) const;
    bool quicklookWord(TerminalKitText* text) const;
    bool readText(const TerminalKitSelection& selection, TerminalKitText* text) const;

private:
    bool perform(TerminalBinding binding);
    void afterTyping();
    // A frame is due.
    void changed();
    bool inputStopped() const;
    bool reportsPointer(quint32 mods) const;
    bool startSelection(TerminalPosition at, quint32 mods);
    void selectionChanged();
    // The selected text into `clipboard`; false when nothing is selected or the host has no
    // such clipboard.
    bool copySelection(int clipboard);
    void scrollViewport(int lines);
    qint64 topVisibleLine() const;
    std::optional<TerminalPosition> positionAt(double x, double y) const;
    void updateHoverLink(quint32 mods);
    bool fillText(TerminalKitText* record, TerminalPosition start, TerminalPosition end) const;

    TerminalHostOutput& m_host;
    const TerminalLines& m_lines;
    TerminalViewport& m_viewport;
    TerminalActionQueue& m_actions;
    const TerminalMetrics& m_metrics;
    Delegate& m_delegate;
    TerminalInputEncoder m_encoder;
    TerminalSelection m_selection;
    TerminalClipboardRequests m_clipboard;
    std::optional<TerminalPosition> m_pointer;
    quint32 m_lastMods = 0;
    double m_scrollRemainder = 0;
    std::optional<TerminalLink> m_hoverLink;
    bool m_pointerReports = false;
    bool m_alternateScreen = false;
    bool m_shutDown = false;
};

} // namespace kelvra

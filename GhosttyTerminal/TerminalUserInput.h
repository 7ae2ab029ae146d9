#pragma once
// What the user does to one terminal of our kit: keys, typed and composed text, the kit's
// bindings, the pointer (reports to the program, selection, links under Control), the wheel,
// pastes and the clipboard reads they wait for, and the texts read back out (the selection,
// the word under the pointer, a range). As on every Linux terminal, a finished selection
// becomes the selection clipboard (X's primary selection) and the middle button pastes it,
// where the host has one. It owns the selection, the pointer and the pending
// clipboard requests, encodes through the input encoder, and works on its surface's lines,
// viewport and actions. Main thread only.

#include "GhosttyTerminal/TerminalClipboardRequests.h"
#include "GhosttyTerminal/TerminalInputEncoder.h"
#include "GhosttyTerminal/TerminalKitTypes.h"
#include "GhosttyTerminal/TerminalLinkFinder.h"
#include "GhosttyTerminal/TerminalPosition.h"
#include "GhosttyTerminal/TerminalSelection.h"

#include <optional>

namespace kelvra {

class TerminalLines;
class TerminalVtermSurface;

class TerminalUserInput {
public:
    // `surface` owns this and outlives it.
    TerminalUserInput(TerminalVtermSurface& surface, VTerm* vterm);

    const TerminalSelection& selection() const { return m_selection; }
    // The program switched screens: what was selected is not shown any more.
    void clearSelection();
    void shutDown() { m_clipboard.clear(); }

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
    const TerminalLines& lines() const;
    bool perform(TerminalBinding binding);
    void afterTyping();
    bool inputStopped() const;
    bool reportsPointer(quint32 mods) const;
    bool startSelection(TerminalPosition at, quint32 mods);
    void selectionChanged();
    // The selected text into `clipboard`; false when nothing is selected.
    bool copySelection(int clipboard);
    void scrollViewport(int lines);
    std::optional<TerminalPosition> positionAt(double x, double y) const;
    void updateHoverLink(quint32 mods);
    bool fillText(TerminalKitText* record, TerminalPosition start, TerminalPosition end) const;

    TerminalVtermSurface& m_surface;
    TerminalInputEncoder m_encoder;
    TerminalSelection m_selection;
    TerminalClipboardRequests m_clipboard;
    std::optional<TerminalPosition> m_pointer;
    quint32 m_lastMods = 0;
    double m_scrollRemainder = 0;
    std::optional<TerminalLink> m_hoverLink;
};

} // namespace kelvra

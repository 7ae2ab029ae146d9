#pragma once
// The cursor of one terminal: where it is, whether the program shows it, the shape and blink
// the program chose over the settings', and its blinking, which runs only while the view has
// the focus and is on screen. The blink timer's ticks go to `onBlink`. Main thread only.

#include "GhosttyTerminal/TerminalCursorStyle.h"
#include "GhosttyTerminal/TerminalRenderer.h"

#include <QTimer>

#include <vterm.h>

#include <functional>
#include <optional>

namespace kelvra {

struct TerminalKitSettings;

class TerminalCursor {
public:
    explicit TerminalCursor(std::function<void()> onBlink);

    VTermPos position() const { return m_position; }
    bool isVisible() const { return m_visible; }
    bool isFocused() const { return m_focused; }
    // False in the blink's off phase.
    bool blinkOn() const { return m_blinkOn; }
    bool isBlinking() const { return m_timer.isActive(); }

    // Each answers whether the cursor's row is to be drawn again; the blink restarts on.
    bool moved(VTermPos position, bool visible, const TerminalKitSettings& settings);
    bool setVisible(bool visible, const TerminalKitSettings& settings);
    bool setFocused(bool focused, const TerminalKitSettings& settings);
    bool setOnScreen(bool onScreen, const TerminalKitSettings& settings);
    // The program's choices, taken only once `track` was called (before that they are
    // libvterm's defaults as it resets).
    void track() { m_tracking = true; }
    bool programBlink(bool blink, const TerminalKitSettings& settings);
    void programShape(int vtermShape);

    // Starts or stops the blink as the state asks; true when it stopped (the cursor is then
    // shown again and its row is to be drawn).
    bool update(const TerminalKitSettings& settings, bool shutDown = false);
    bool blinks(const TerminalKitSettings& settings) const;
    TerminalRenderer::CursorShape shape(const TerminalKitSettings& settings) const;
    // Whether the cursor is drawn in this phase of the blink.
    bool drawn(const TerminalKitSettings& settings) const;

private:
    void toggle();

    std::function<void()> m_onBlink;
    QTimer m_timer;
    VTermPos m_position { 0, 0 };
    bool m_visible = true;
    bool m_focused = false;
    bool m_onScreen = true;
    bool m_blinkOn = true;
    bool m_tracking = false;
    std::optional<TerminalCursorStyle> m_programStyle;
    std::optional<bool> m_programBlink;
};

} // namespace kelvra

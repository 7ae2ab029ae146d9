/*
 * Decides when the cursor blinks and how it is drawn. The setters store one piece of state and
 * leave the timer to update(), whose true answer tells the caller to draw the row again because
 * blinking stopped. Shape and blink chosen by the program win over the settings passed to each
 * call.
 */
#include "GhosttyTerminal/TerminalCursor.h"

#include "GhosttyTerminal/TerminalKitSettings.h"

namespace kelvra {

TerminalCursor::TerminalCursor(std::function<void()> onBlink)
    : m_onBlink(std::move(onBlink))
{
    // Each phase lasts 600 ms, so a full blink takes 1.2 seconds.
    m_timer.setInterval(600);
    m_timer.callOnTimeout([this] { toggle(); });
}

void TerminalCursor::toggle()
{
    m_blinkOn = !m_blinkOn;
    // Called without a check, so onBlink must hold a function.
    m_onBlink();
}

bool TerminalCursor::moved(VTermPos position, bool visible, const TerminalKitSettings& settings)
{
    m_position = position;
    bool stopped = false;
    // A plain move leaves the timer alone and answers false; only a visibility change can stop the
    // blink.
    if (visible != m_visible) {
        m_visible = visible;
        stopped = update(settings);
    }
    m_blinkOn = true;
    return stopped;
}

bool TerminalCursor::setVisible(bool visible, const TerminalKitSettings& settings)
{
    m_visible = visible;
    return update(settings);
}

bool TerminalCursor::setFocused(bool focused, const TerminalKitSettings& settings)
{
    m_focused = focused;
    m_blinkOn = true;
    return update(settings);
}

bool TerminalCursor::setOnScreen(bool onScreen, const TerminalKitSettings& settings)
{
    m_onScreen = onScreen;
    return update(settings);
}

bool TerminalCursor::programBlink(bool blink, const TerminalKitSettings& settings)
{
    if (m_tracking) {
        m_programBlink = blink;
        return update(settings);
    }
    return false;
}

void TerminalCursor::programShape(int vtermShape)
{
    // Before tracking starts the optional stays empty, so the settings' style applies.
    if (m_tracking) {
        m_programStyle = vtermShape == VTERM_PROP_CURSORSHAPE_UNDERLINE ? TerminalCursorStyle::underline
            : vtermShape == VTERM_PROP_CURSORSHAPE_BAR_LEFT           ? TerminalCursorStyle::bar
                                                                       : TerminalCursorStyle::block;
    }
}

bool TerminalCursor::blinks(const TerminalKitSettings& settings) const
{
    return m_programBlink.value_or(settings.cursorBlink);
}

bool TerminalCursor::update(const TerminalKitSettings& settings, bool shutDown)
{
    const bool run = blinks(settings) && m_focused && m_onScreen && m_visible && !shutDown;
    // Starting an active QTimer would restart its interval, and frequent updates could then hold
    // off the next flip.
    if (run && !m_timer.isActive()) {
        m_timer.start();
    } else if (!run && m_timer.isActive()) {
        m_timer.stop();
        // Stopping in the off phase would otherwise leave the cursor hidden with no tick to bring
        // it back.
        m_blinkOn = true;
        return true;
    }
    return false;
}

TerminalRenderer::CursorShape TerminalCursor::shape(const TerminalKitSettings& settings) const
{
    // Losing the focus overrides any chosen shape.
    if (!m_focused) {
        return TerminalRenderer::CursorShape::hollow;
    }
    switch (m_programStyle.value_or(settings.cursorStyle)) {
    case TerminalCursorStyle::bar:
        return TerminalRenderer::CursorShape::bar;
    case TerminalCursorStyle::underline:
        return TerminalRenderer::CursorShape::underline;
    case TerminalCursorStyle::block:
        break;
    }
    return TerminalRenderer::CursorShape::block;
}

bool TerminalCursor::drawn(const TerminalKitSettings& settings) const
{
    return m_visible && (m_blinkOn || !blinks(settings) || !m_focused);
}

} // namespace kelvra

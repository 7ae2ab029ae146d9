/*
 * Splits what an input method delivers into two streams for the view's surface: finished text goes
 * out as text, composing text as a preedit. An event passes through handle into the insert, mark
 * and unmark steps, which first change the marked state and then push it to the surface. The state
 * changes even while there is no surface; only the sending is skipped then.
 */
#include "GhosttyTerminal/TerminalTextInputHandler.h"

#include "GhosttyTerminal/AppTerminalView.h"
#include "GhosttyTerminal/TerminalSurface.h"
#include "GhosttyTerminal/TerminalSurfaceCoordinator.h"

#include <QInputMethodEvent>

namespace kelvra {

TerminalTextInputHandler::TerminalTextInputHandler(AppTerminalView* view)
    : m_view(view)
{
}

void TerminalTextInputHandler::handle(const QInputMethodEvent& event)
{
    // The commit must come before the new preedit: insertText drops the marked text, so the
    // reverse order would wipe the composition that this same event brings.
    if (!event.commitString().isEmpty()) {
        insertText(event.commitString());
    }
    const QString preedit = event.preeditString();
    if (preedit.isEmpty()) {
        unmarkText();
        return;
    }
    // Without a Cursor attribute the caret sits behind the composition, so a preedit of 3 units
    // gives { 3, 0 }.
    TerminalTextRange selected { preedit.size(), 0 };
    for (const QInputMethodEvent::Attribute& attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            selected = { attribute.start, 0 };
        }
    }
    setMarkedText(preedit, selected);
}

void TerminalTextInputHandler::insertText(const QString& text)
{
    unmarkText();
    if (m_view && m_view->coordinator()->surface()) {
        m_view->coordinator()->surface()->sendText(text);
    }
}

void TerminalTextInputHandler::setMarkedText(const QString& text, TerminalTextRange selectedRange)
{
    m_markedTextState.update(text, selectedRange);
    syncPreedit(true);
}

void TerminalTextInputHandler::unmarkText()
{
    // With nothing marked, the surface is not sent a needless empty preedit.
    if (!m_markedTextState.hasMarkedText()) {
        return;
    }
    m_markedTextState = {};
    syncPreedit(true);
}

void TerminalTextInputHandler::syncPreedit(bool clearIfNeeded)
{
    if (!m_view || !m_view->coordinator()->surface()) {
        return;
    }
    const std::shared_ptr<TerminalSurface>& surface = m_view->coordinator()->surface();
    if (m_markedTextState.text) {
        surface->sendPreedit(*m_markedTextState.text);
    } else if (clearIfNeeded) {
        surface->sendPreedit(QString());
    }
}

TerminalTextRange TerminalTextInputHandler::markedRange() const
{
    // A location of -1 stands for no marked text.
    return m_markedTextState.text ? TerminalTextRange { 0, m_markedTextState.text->size() } : TerminalTextRange { -1, 0 };
}

TerminalTextRange TerminalTextInputHandler::selectedRange() const
{
    return m_markedTextState.text ? m_markedTextState.selectedRange : TerminalTextRange { -1, 0 };
}

std::optional<QString> TerminalTextInputHandler::attributedSubstring(TerminalTextRange proposed, TerminalTextRange* actual) const
{
    if (!m_markedTextState.text) {
        return std::nullopt;
    }
    const qsizetype n = m_markedTextState.text->size();
    // With 5 units marked, { 3, 10 } becomes { 3, 2 } and { 9, 1 } becomes { 5, 0 }. Clamping the
    // end from start upwards keeps the length from going negative.
    const qsizetype start = std::clamp<qsizetype>(proposed.location, 0, n);
    const qsizetype end = std::clamp<qsizetype>(proposed.location + proposed.length, start, n);
    if (actual) {
        *actual = { start, end - start };
    }
    return m_markedTextState.substring({ start, end - start });
}

} // namespace kelvra

/*
 * Routes keyboard, pointer, wheel and clipboard events to one of two ends: bytes in the host
 * output for the program, or a local effect such as a selection, a scroll or an opened link.
 * Typed, pasted and pointer input is dropped once input has stopped; otherwise it is encoded or
 * appended and the host is woken. Pointer handling depends on call order, since mousePos stores
 * the cell that later button calls act on. A clipboard read spans two calls, joined by the
 * request's state pointer.
 */
#include "GhosttyTerminal/TerminalUserInput.h"

#include "GhosttyTerminal/TerminalActionQueue.h"
#include "GhosttyTerminal/TerminalHostOutput.h"
#include "GhosttyTerminal/TerminalInputModifiers.h"
#include "GhosttyTerminal/TerminalLines.h"
#include "GhosttyTerminal/TerminalMetrics.h"
#include "GhosttyTerminal/TerminalViewport.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <cmath>
#include <cstring>

namespace kelvra {

namespace {

namespace Code = TerminalKitCode;
namespace Mods = TerminalInputModifiers;

char* copyOut(const QByteArray& bytes)
{
    // The caller takes over the buffer, which must be released with delete[]. The extra byte holds
    // the terminating zero, so empty text still gives a valid C string.
    char* out = new char[size_t(bytes.size()) + 1];
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    out[bytes.size()] = 0;
    return out;
}

} // namespace

TerminalUserInput::TerminalUserInput(VTerm* vterm, TerminalHostOutput& host, const TerminalLines& lines,
    TerminalViewport& viewport, TerminalActionQueue& actions, const TerminalMetrics& metrics, Delegate& delegate)
    : m_host(host)
    , m_lines(lines)
    , m_viewport(viewport)
    , m_actions(actions)
    , m_metrics(metrics)
    , m_delegate(delegate)
    , m_encoder(vterm, host)
{
}

// A redraw is queued only when clear reports that there was something to drop.
void TerminalUserInput::setAlternateScreen(bool alternate)
{
    m_alternateScreen = alternate;
    if (m_selection.clear()) {
        selectionChanged();
    }
}

// The flag is never reset here. Clearing the pending requests as well means that a late clipboard
// answer finds nothing to complete.
void TerminalUserInput::shutDown()
{
    m_shutDown = true;
    m_clipboard.clear();
}

// ---- keyboard -------------------------------------------------------------------------------

void TerminalUserInput::afterTyping()
{
    // Typing brings the view back to the newest lines. A frame is queued only if the viewport
    // moved, but the wake is needed either way because bytes wait in the host output.
    if (m_viewport.toBottom()) {
        m_actions.render();
    }
    m_delegate.wake();
}

void TerminalUserInput::changed()
{
    m_actions.render();
    m_delegate.wake();
}

bool TerminalUserInput::key(const TerminalKitKeyEvent& event)
{
    m_lastMods = event.mods;
    // Releases and bare modifier keys send nothing to the program. Control still matters, because
    // it turns the link under a resting pointer on or off; its bit is set or cleared by hand so
    // that the result does not depend on whether the event's own modifiers already reflect this
    // key.
    if (event.action == Code::keyRelease || TerminalInputEncoder::isModifierKey(event.keycode)) {
        if (event.keycode == Qt::Key_Control) {
            const bool released = event.action == Code::keyRelease;
            updateHoverLink(released ? event.mods & ~Mods::control : event.mods | Mods::control);
            m_delegate.dispatchActions();
        }
        return false;
    }
    // Bindings are tried before the check for stopped input, so copying and scrolling still work
    // then; pasting makes that check itself.
    if (const std::optional<TerminalBinding> binding = TerminalInputEncoder::bindingFor(event)) {
        return perform(*binding);
    }
    if (inputStopped() || !m_encoder.key(event)) {
        return false;
    }
    afterTyping();
    return true;
}

void TerminalUserInput::text(QByteArrayView utf8)
{
    if (inputStopped() || utf8.isEmpty()) {
        return;
    }
    m_host.append(utf8);
    afterTyping();
}

bool TerminalUserInput::inputStopped() const
{
    return m_host.inputStopped() || m_shutDown;
}

bool TerminalUserInput::bindingAction(const QString& action)
{
    const std::optional<TerminalBinding> binding = TerminalInputEncoder::bindingNamed(action);
    return binding && perform(*binding);
}

bool TerminalUserInput::perform(TerminalBinding binding)
{
    switch (binding) {
    case TerminalBinding::copyToClipboard:
        return copySelection(Code::clipboardStandard);
    case TerminalBinding::pasteFromClipboard:
        if (inputStopped()) {
            return false;
        }
        // True means that the binding was taken, not that text arrived: the paste itself happens
        // in completeClipboardRequest.
        requestClipboard(Code::clipboardRequestPaste, 'c');
        return true;
    case TerminalBinding::selectAll:
        m_selection.select({ m_lines.firstScreenLine(), 0 }, { m_lines.firstScreenLine() + m_lines.rows() - 1, m_lines.columns() - 1 });
        copySelection(Code::clipboardSelection);
        selectionChanged();
        m_delegate.dispatchActions();
        return true;
    case TerminalBinding::scrollPageUp:
    case TerminalBinding::scrollPageDown:
        // Positive counts scroll towards older lines, so a 24-row terminal moves by 24 for page up
        // and by -24 for page down.
        scrollViewport(binding == TerminalBinding::scrollPageUp ? m_lines.rows() : -m_lines.rows());
        m_delegate.dispatchActions();
        return true;
    }
    return false;
}

// ---- clipboard ------------------------------------------------------------------------------

bool TerminalUserInput::copySelection(int clipboard)
{
    if (!hasSelection()) {
        return false;
    }
    const auto [start, end] = m_selection.ordered(m_lines);
    return m_delegate.writeClipboard(clipboard, m_lines.text(start, end).toUtf8());
}

void TerminalUserInput::requestClipboard(quint32 kind, char selector, int clipboard)
{
    // The request is registered before the host is asked, since its state pointer is what the
    // answer comes back with. When the host refuses, the entry is taken out again, or it would
    // stay pending with no answer to come.
    void* state = m_clipboard.add(kind, selector);
    if (!m_delegate.readClipboard(clipboard, state)) {
        m_clipboard.remove(state);
    }
}

void TerminalUserInput::completeClipboardRequest(const char* utf8, void* state, bool confirmed)
{
    quint32 kind = 0;
    // Can run twice for one request: an answer that needs the user's word leaves the request
    // pending, and the host then calls again with the same state and `confirmed` set.
    const TerminalClipboardRequests::Answer answer = m_clipboard.complete(state, utf8, confirmed, true, &kind);
    switch (answer.kind) {
    case TerminalClipboardRequests::Answer::Kind::none:
        return;
    case TerminalClipboardRequests::Answer::Kind::confirm:
        // A host that cannot ask drops what needs asking.
        if (!m_delegate.confirmClipboardRead(utf8, state, kind)) {
            m_clipboard.remove(state);
        }
        return;
    case TerminalClipboardRequests::Answer::Kind::reply:
        m_host.append(answer.reply);
        m_delegate.wake();
        return;
    case TerminalClipboardRequests::Answer::Kind::paste:
        // Input may have stopped between the request and its answer, so this is checked again
        // here.
        if (!inputStopped() && !answer.text.isEmpty()) {
            m_encoder.paste(answer.text);
            afterTyping();
        }
        return;
    }
}

// ---- pointer --------------------------------------------------------------------------------

std::optional<TerminalPosition> TerminalUserInput::positionAt(double x, double y) const
{
    const std::optional<QPoint> cell = m_metrics.cellAt(x, y, m_lines.rows(), m_lines.columns());
    if (!cell) {
        return std::nullopt;
    }
    return TerminalPosition { topVisibleLine() + cell->y(), cell->x() };
}

qint64 TerminalUserInput::topVisibleLine() const
{
    return m_viewport.topLine(m_lines.firstScreenLine());
}

bool TerminalUserInput::reportsPointer(quint32 mods) const
{
    // Shift keeps the pointer for selecting, as terminals do.
    return m_pointerReports && !(mods & Mods::shift);
}

void TerminalUserInput::mousePos(double x, double y, quint32 mods)
{
    m_lastMods = mods;
    m_pointer = positionAt(x, y);
    if (!m_pointer || m_shutDown) {
        return;
    }
    // A selection under way keeps the pointer even if the program turns reports on in the middle
    // of the drag.
    if (reportsPointer(mods) && !m_selection.isSelecting()) {
        if (!inputStopped()) {
            const int row = int(m_pointer->line - m_lines.firstScreenLine());
            m_encoder.mouseMove(std::clamp(row, 0, m_lines.rows() - 1), m_pointer->column, mods);
            m_delegate.wake();
        }
    } else if (m_selection.isSelecting() && m_selection.extend(*m_pointer)) {
        selectionChanged();
    }
    updateHoverLink(mods);
    m_delegate.dispatchActions();
}

bool TerminalUserInput::mouseButton(int state, int button, quint32 mods)
{
    m_lastMods = mods;
    // The button event carries no position of its own, so without a cell from mousePos there is
    // nothing to act on.
    if (m_shutDown || !m_pointer) {
        return false;
    }
    const bool pressed = state == Code::mousePress;
    if (reportsPointer(mods) && !m_selection.isSelecting()) {
        if (inputStopped()) {
            return false;
        }
        m_encoder.mouseButton(button, pressed, mods);
        m_delegate.wake();
        return true;
    }
    // The paste happens on the press; the matching release falls through to the next check and is
    // reported as unused.
    if (button == Code::mouseButtonOther && pressed && !inputStopped()) {
        requestClipboard(Code::clipboardRequestPaste, 'p', Code::clipboardSelection);
        return true;
    }
    if (button != Code::mouseButtonLeft) {
        return false;
    }
    if (!pressed) {
        // Read before release, which ends the selecting. If nothing is selected afterwards,
        // copySelection writes nothing, so the clipboard keeps its text.
        const bool finished = m_selection.isSelecting();
        if (m_selection.release()) {
            selectionChanged();
        }
        if (finished) {
            copySelection(Code::clipboardSelection);
        }
        m_delegate.dispatchActions();
        return true;
    }
    return startSelection(*m_pointer, mods);
}

bool TerminalUserInput::startSelection(TerminalPosition at, quint32 mods)
{
    // Control on a link opens it and starts no selection; Control elsewhere selects as usual.
    if (mods & Mods::control) {
        if (const std::optional<TerminalLink> link = TerminalLinkFinder::linkAt(m_lines.line(at.line), m_lines.columns(), at)) {
            m_actions.openUrl(link->url.toUtf8());
            m_delegate.dispatchActions();
            return true;
        }
    }
    // Nanoseconds become milliseconds, the unit of Qt's double-click interval, which is passed
    // along with the time of the press.
    const qint64 nowMs = TerminalActionQueue::steadyNanoseconds() / 1'000'000;
    m_selection.press(at, nowMs, QGuiApplication::styleHints()->mouseDoubleClickInterval());
    m_viewport.markAll();
    m_actions.render();
    m_delegate.dispatchActions();
    return true;
}

void TerminalUserInput::mouseScroll(double dx, double dy, qint32 scrollMods)
{
    Q_UNUSED(dx);
    // A NaN or infinite delta would spoil the stored remainder for later events, and converting it
    // to int is undefined.
    if (m_shutDown || dy == 0 || !std::isfinite(dy)) {
        return;
    }
    const bool precise = scrollMods & 1;
    // Cell height is in pixels, precise deltas in points. A height of 32 at scale 2 is 16 points,
    // so a precise dy of 24 gives 1.5 lines: one is scrolled and 0.5 is kept for the next event. A
    // coarse step of 1 counts as 3 lines. The cast truncates towards zero, so -1.5 likewise gives
    // -1 and keeps -0.5.
    const double cellPoints = m_metrics.cell().height / m_metrics.scale();
    m_scrollRemainder += precise ? dy / cellPoints : dy * 3;
    const int lines = int(m_scrollRemainder);
    m_scrollRemainder -= lines;
    if (lines == 0) {
        return;
    }
    // The wheel event brings no keyboard modifiers, so those of the last key or pointer event are
    // used. With Shift held, the wheel goes to the viewport instead of the program.
    const bool reporting = reportsPointer(m_lastMods);
    if (reporting || (m_alternateScreen && !(m_lastMods & Mods::shift))) {
        if (!inputStopped()) {
            // Full-screen programs without mouse reports scroll by their arrow keys.
            m_encoder.wheel(lines, reporting, m_lastMods);
            m_delegate.wake();
        }
        return;
    }
    scrollViewport(lines);
    m_delegate.dispatchActions();
}

void TerminalUserInput::scrollViewport(int lines)
{
    // The limit is 0 on the alternate screen, so the view cannot be scrolled back into the
    // scrollback there.
    if (m_viewport.scroll(lines, m_alternateScreen ? 0 : m_lines.scrollbackSize())) {
        changed();
    }
}

void TerminalUserInput::selectionChanged()
{
    // A selection can change on many rows at once, so the whole view is marked for redrawing.
    m_viewport.markAll();
    changed();
}

// ---- texts and links ------------------------------------------------------------------------

bool TerminalUserInput::fillText(TerminalKitText* record, TerminalPosition start, TerminalPosition end) const
{
    const QByteArray bytes = m_lines.text(start, end).toUtf8();
    // The text passes to the caller as a copyOut buffer.
    record->text = copyOut(bytes);
    record->textLength = uintptr_t(bytes.size());
    record->offsetStart = m_lines.offsetOf(start);
    // The end cell is included, hence the 1: offsets 10 to 14 give a length of 5.
    record->offsetLength = m_lines.offsetOf(end) - record->offsetStart + 1;
    record->topLeftX = m_metrics.paddingX() + start.column * m_metrics.cell().width;
    // Measured from the top of the view: with padding 4 and cell height 20, a start two rows down
    // lies at 44. A start above the visible lines gives a value below the padding, possibly
    // negative.
    record->topLeftY = m_metrics.paddingY() + double(start.line - topVisibleLine()) * m_metrics.cell().height;
    return true;
}

bool TerminalUserInput::readSelection(TerminalKitText* text) const
{
    if (!m_selection.isActive()) {
        return false;
    }
    const auto [start, end] = m_selection.ordered(m_lines);
    return fillText(text, start, end);
}

bool TerminalUserInput::quicklookWord(TerminalKitText* text) const
{
    if (!m_pointer) {
        return false;
    }
    const TerminalLine line = m_lines.line(m_pointer->line);
    const auto [from, to] = m_lines.wordAt(line, m_pointer->column);
    // The first cell of the found range decides whether there is a word at all; a blank there
    // gives none.
    if (!TerminalLines::isWordCharacter(line.at(from).ch)) {
        return false;
    }
    return fillText(text, { m_pointer->line, from }, { m_pointer->line, to });
}

bool TerminalUserInput::readText(const TerminalKitSelection& selection, TerminalKitText* text) const
{
    // Turns a kit point into a line and column. The tag picks the region, the visible lines by
    // default, and the coordinate kind picks a corner or an exact cell in it. With 1000 scrollback
    // lines and 24 rows, pointScreen spans 1024 lines, so its bottom right is 1023 lines below the
    // first.
    const auto resolve = [&](const TerminalKitPoint& point) {
        qint64 first = topVisibleLine();
        int count = m_lines.rows();
        switch (point.tag) {
        case Code::pointActive:
            first = m_lines.firstScreenLine();
            break;
        case Code::pointScreen:
            first = m_lines.firstNumber();
            count = m_lines.scrollbackSize() + m_lines.rows();
            break;
        case Code::pointHistory:
            first = m_lines.firstNumber();
            // Empty scrollback still counts as one line, which keeps the bottom-right corner from
            // landing before the top-left one.
            count = std::max(1, m_lines.scrollbackSize());
            break;
        default:
            break;
        }
        if (point.coord == Code::coordTopLeft) {
            return TerminalPosition { first, 0 };
        }
        if (point.coord == Code::coordBottomRight) {
            return TerminalPosition { first + count - 1, m_lines.columns() - 1 };
        }
        return TerminalPosition { first + qint64(point.y), std::min(int(point.x), m_lines.columns() - 1) };
    };
    const TerminalPosition start = resolve(selection.topLeft);
    const TerminalPosition end = resolve(selection.bottomRight);
    // A reversed range is refused, not swapped; `text` is left untouched.
    if (end < start) {
        return false;
    }
    return fillText(text, start, end);
}

void TerminalUserInput::updateHoverLink(quint32 mods)
{
    std::optional<TerminalLink> link;
    if ((mods & Mods::control) && m_pointer) {
        link = TerminalLinkFinder::linkAt(m_lines.line(m_pointer->line), m_lines.columns(), *m_pointer);
    }
    // Moving within the same link queues nothing, and the pointer shape is set only on a change.
    if (link == m_hoverLink) {
        return;
    }
    m_hoverLink = link;
    // An empty URL tells the host that the pointer is no longer on a link.
    m_actions.mouseOverLink(link ? link->url.toUtf8() : QByteArray());
    m_delegate.setPointerShape(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

} // namespace kelvra

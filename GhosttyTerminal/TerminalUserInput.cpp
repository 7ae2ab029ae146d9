#include "GhosttyTerminal/TerminalUserInput.h"

#include "GhosttyTerminal/TerminalInputModifiers.h"
#include "GhosttyTerminal/TerminalVtermApp.h"
#include "GhosttyTerminal/TerminalVtermSurface.h"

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
    char* out = new char[size_t(bytes.size()) + 1];
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    out[bytes.size()] = 0;
    return out;
}

} // namespace

TerminalUserInput::TerminalUserInput(TerminalVtermSurface& surface, VTerm* vterm)
    : m_surface(surface)
    , m_encoder(vterm, surface.m_host)
{
}

const TerminalLines& TerminalUserInput::lines() const
{
    return *m_surface.m_lines;
}

// ---- keyboard -------------------------------------------------------------------------------

void TerminalUserInput::afterTyping()
{
    if (m_surface.m_viewport.toBottom()) {
        m_surface.m_actions.render();
    }
    m_surface.m_app.wake();
}

bool TerminalUserInput::key(const TerminalKitKeyEvent& event)
{
    m_lastMods = event.mods;
    if (event.action == Code::keyRelease || TerminalInputEncoder::isModifierKey(event.keycode)) {
        if (event.keycode == Qt::Key_Control) {
            const bool released = event.action == Code::keyRelease;
            updateHoverLink(released ? event.mods & ~Mods::control : event.mods | Mods::control);
            m_surface.dispatchActions();
        }
        return false;
    }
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
    m_surface.m_host.append(utf8);
    afterTyping();
}

bool TerminalUserInput::inputStopped() const
{
    return m_surface.m_host.inputStopped() || m_surface.m_shutDown;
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
        return m_surface.m_app.runtime().writeClipboardCallback && copySelection(Code::clipboardStandard);
    case TerminalBinding::pasteFromClipboard:
        if (inputStopped()) {
            return false;
        }
        requestClipboard(Code::clipboardRequestPaste, 'c');
        return true;
    case TerminalBinding::selectAll:
        m_selection.select({ lines().firstScreenLine(), 0 }, { lines().firstScreenLine() + lines().rows() - 1, lines().columns() - 1 });
        copySelection(Code::clipboardSelection);
        selectionChanged();
        m_surface.dispatchActions();
        return true;
    case TerminalBinding::scrollPageUp:
    case TerminalBinding::scrollPageDown:
        scrollViewport(binding == TerminalBinding::scrollPageUp ? lines().rows() : -lines().rows());
        m_surface.dispatchActions();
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
    const auto [start, end] = m_selection.ordered(lines());
    m_surface.writeClipboard(clipboard, lines().text(start, end).toUtf8());
    return true;
}

void TerminalUserInput::requestClipboard(quint32 kind, char selector, int clipboard)
{
    const auto& runtime = m_surface.m_app.runtime();
    if (!runtime.readClipboardCallback || (clipboard == Code::clipboardSelection && !runtime.supportsSelectionClipboard)) {
        return;
    }
    void* state = m_clipboard.add(kind, selector);
    if (!runtime.readClipboardCallback(m_surface.m_userdata, clipboard, state)) {
        m_clipboard.remove(state);
    }
}

void TerminalUserInput::completeClipboardRequest(const char* utf8, void* state, bool confirmed)
{
    const auto& runtime = m_surface.m_app.runtime();
    quint32 kind = 0;
    const TerminalClipboardRequests::Answer answer
        = m_clipboard.complete(state, utf8, confirmed, runtime.confirmReadClipboardCallback != nullptr, &kind);
    switch (answer.kind) {
    case TerminalClipboardRequests::Answer::Kind::none:
        return;
    case TerminalClipboardRequests::Answer::Kind::confirm:
        runtime.confirmReadClipboardCallback(m_surface.m_userdata, utf8, state, kind);
        return;
    case TerminalClipboardRequests::Answer::Kind::reply:
        m_surface.m_host.append(answer.reply);
        m_surface.m_app.wake();
        return;
    case TerminalClipboardRequests::Answer::Kind::paste:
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
    const std::optional<QPoint> cell = m_surface.m_metrics.cellAt(x, y, lines().rows(), lines().columns());
    if (!cell) {
        return std::nullopt;
    }
    return TerminalPosition { m_surface.topVisibleLine() + cell->y(), cell->x() };
}

bool TerminalUserInput::reportsPointer(quint32 mods) const
{
    // Shift keeps the pointer for selecting, as terminals do.
    return m_surface.m_mouseMode != VTERM_PROP_MOUSE_NONE && !(mods & Mods::shift);
}

void TerminalUserInput::mousePos(double x, double y, quint32 mods)
{
    m_lastMods = mods;
    m_pointer = positionAt(x, y);
    if (!m_pointer || m_surface.m_shutDown) {
        return;
    }
    if (reportsPointer(mods) && !m_selection.isSelecting()) {
        if (!inputStopped()) {
            const int row = int(m_pointer->line - lines().firstScreenLine());
            m_encoder.mouseMove(std::clamp(row, 0, lines().rows() - 1), m_pointer->column, mods);
            m_surface.m_app.wake();
        }
    } else if (m_selection.isSelecting() && m_selection.extend(*m_pointer)) {
        selectionChanged();
    }
    updateHoverLink(mods);
    m_surface.dispatchActions();
}

bool TerminalUserInput::mouseButton(int state, int button, quint32 mods)
{
    m_lastMods = mods;
    if (m_surface.m_shutDown || !m_pointer) {
        return false;
    }
    const bool pressed = state == Code::mousePress;
    if (reportsPointer(mods) && !m_selection.isSelecting()) {
        if (inputStopped()) {
            return false;
        }
        m_encoder.mouseButton(button, pressed, mods);
        m_surface.m_app.wake();
        return true;
    }
    if (button == Code::mouseButtonOther && pressed && !inputStopped()) {
        requestClipboard(Code::clipboardRequestPaste, 'p', Code::clipboardSelection);
        return true;
    }
    if (button != Code::mouseButtonLeft) {
        return false;
    }
    if (!pressed) {
        const bool finished = m_selection.isSelecting();
        if (m_selection.release()) {
            selectionChanged();
        }
        if (finished) {
            copySelection(Code::clipboardSelection);
        }
        m_surface.dispatchActions();
        return true;
    }
    return startSelection(*m_pointer, mods);
}

bool TerminalUserInput::startSelection(TerminalPosition at, quint32 mods)
{
    if (mods & Mods::control) {
        if (const std::optional<TerminalLink> link = TerminalLinkFinder::linkAt(lines().line(at.line), lines().columns(), at)) {
            m_surface.m_actions.openUrl(link->url.toUtf8());
            m_surface.dispatchActions();
            return true;
        }
    }
    const qint64 nowMs = TerminalActionQueue::steadyNanoseconds() / 1'000'000;
    m_selection.press(at, nowMs, QGuiApplication::styleHints()->mouseDoubleClickInterval());
    m_surface.m_viewport.markAll();
    m_surface.m_actions.render();
    m_surface.dispatchActions();
    return true;
}

void TerminalUserInput::mouseScroll(double dx, double dy, qint32 scrollMods)
{
    Q_UNUSED(dx);
    if (m_surface.m_shutDown || dy == 0 || !std::isfinite(dy)) {
        return;
    }
    const bool precise = scrollMods & 1;
    const double cellPoints = m_surface.m_metrics.cell().height / m_surface.m_metrics.scale();
    m_scrollRemainder += precise ? dy / cellPoints : dy * 3;
    const int lines = int(m_scrollRemainder);
    m_scrollRemainder -= lines;
    if (lines == 0) {
        return;
    }
    const bool reporting = reportsPointer(m_lastMods);
    if (reporting || (m_surface.m_altScreen && !(m_lastMods & Mods::shift))) {
        if (!inputStopped()) {
            // Full-screen programs without mouse reports scroll by their arrow keys.
            m_encoder.wheel(lines, reporting, m_lastMods);
            m_surface.m_app.wake();
        }
        return;
    }
    scrollViewport(lines);
    m_surface.dispatchActions();
}

void TerminalUserInput::scrollViewport(int lines)
{
    if (m_surface.m_viewport.scroll(lines, m_surface.m_altScreen ? 0 : m_surface.m_scrollback.size())) {
        m_surface.changed();
    }
}

void TerminalUserInput::clearSelection()
{
    if (m_selection.clear()) {
        selectionChanged();
    }
}

void TerminalUserInput::selectionChanged()
{
    m_surface.m_viewport.markAll();
    m_surface.changed();
}

// ---- texts and links ------------------------------------------------------------------------

bool TerminalUserInput::fillText(TerminalKitText* record, TerminalPosition start, TerminalPosition end) const
{
    const QByteArray bytes = lines().text(start, end).toUtf8();
    record->text = copyOut(bytes);
    record->textLength = uintptr_t(bytes.size());
    record->offsetStart = lines().offsetOf(start);
    record->offsetLength = lines().offsetOf(end) - record->offsetStart + 1;
    const TerminalMetrics& metrics = m_surface.m_metrics;
    record->topLeftX = metrics.paddingX() + start.column * metrics.cell().width;
    record->topLeftY = metrics.paddingY() + double(start.line - m_surface.topVisibleLine()) * metrics.cell().height;
    return true;
}

bool TerminalUserInput::readSelection(TerminalKitText* text) const
{
    if (!m_selection.isActive()) {
        return false;
    }
    const auto [start, end] = m_selection.ordered(lines());
    return fillText(text, start, end);
}

bool TerminalUserInput::quicklookWord(TerminalKitText* text) const
{
    if (!m_pointer) {
        return false;
    }
    const TerminalLine line = lines().line(m_pointer->line);
    const auto [from, to] = lines().wordAt(line, m_pointer->column);
    if (!TerminalLines::isWordCharacter(line.at(from).ch)) {
        return false;
    }
    return fillText(text, { m_pointer->line, from }, { m_pointer->line, to });
}

bool TerminalUserInput::readText(const TerminalKitSelection& selection, TerminalKitText* text) const
{
    const auto resolve = [&](const TerminalKitPoint& point) {
        qint64 first = m_surface.topVisibleLine();
        int count = lines().rows();
        switch (point.tag) {
        case Code::pointActive:
            first = lines().firstScreenLine();
            break;
        case Code::pointScreen:
            first = lines().firstNumber();
            count = lines().scrollbackSize() + lines().rows();
            break;
        case Code::pointHistory:
            first = lines().firstNumber();
            count = std::max(1, lines().scrollbackSize());
            break;
        default:
            break;
        }
        if (point.coord == Code::coordTopLeft) {
            return TerminalPosition { first, 0 };
        }
        if (point.coord == Code::coordBottomRight) {
            return TerminalPosition { first + count - 1, lines().columns() - 1 };
        }
        return TerminalPosition { first + qint64(point.y), std::min(int(point.x), lines().columns() - 1) };
    };
    const TerminalPosition start = resolve(selection.topLeft);
    const TerminalPosition end = resolve(selection.bottomRight);
    if (end < start) {
        return false;
    }
    return fillText(text, start, end);
}

void TerminalUserInput::updateHoverLink(quint32 mods)
{
    std::optional<TerminalLink> link;
    if ((mods & Mods::control) && m_pointer) {
        link = TerminalLinkFinder::linkAt(lines().line(m_pointer->line), lines().columns(), *m_pointer);
    }
    if (link == m_hoverLink) {
        return;
    }
    m_hoverLink = link;
    m_surface.m_actions.mouseOverLink(link ? link->url.toUtf8() : QByteArray());
    if (m_surface.m_view) {
        m_surface.m_view->terminalKitSetPointerShape(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    }
}

} // namespace kelvra

/*
 * Feeds queued bytes to the parser, turns the parser's reports into marked rows and queued
 * actions, and repaints the marked rows into a frame that paint() copies to the widget. Most
 * changes follow one pattern: mark rows in m_viewport, queue a render in m_actions, then wake the
 * app or dispatch. Queued actions reach the app only through dispatchActions(). The parts hold
 * references to one another, so both construction and teardown depend on their order. Once
 * shutDown() has run, process() and the dispatching of actions do nothing more.
 */
#include "GhosttyTerminal/TerminalVtermSurface.h"

#include "GhosttyTerminal/TerminalVtermApp.h"

#include <QCoreApplication>

#include <cmath>

namespace kelvra {

namespace {

namespace Code = TerminalKitCode;

} // namespace

// The 24 by 80 grid is only a start, which setSize() replaces when a pixel size gives another one.
// Members are initialised in the order the class declares them, so m_viewport and m_actions
// already exist when m_cursor receives a callback that uses them.
TerminalVtermSurface::TerminalVtermSurface(TerminalVtermApp& app, const TerminalKitSurfaceConfig& config)
    : m_app(app)
    , m_userdata(config.userdata)
    , m_view(config.platform_tag == Code::platformQtWidget ? config.platform.view : nullptr)
    , m_vterm(vterm_new(24, 80))
    , m_host(config)
    , m_metrics(app.settings(), config.scale_factor, config.font_size)
    , m_cursor([this] {
        // Blinking text may sit on any row, so the whole frame is marked. Without it the cursor's
        // own row is enough.
        if (m_viewport.hasBlinkText()) {
            m_viewport.markAll();
        } else {
            markCursorRow();
        }
        changed();
    })
    , m_colorScheme(app.colorScheme())
{
    vterm_set_utf8(m_vterm, 1);
    m_host.attach(m_vterm);
    // Each part takes references to the ones built before it: m_lines dereferences m_screen,
    // m_input dereferences m_lines. Moving one up would dereference a null pointer.
    m_screen = std::make_unique<TerminalScreen>(m_vterm, m_scrollback, static_cast<TerminalScreen::Delegate&>(*this));
    m_lines = std::make_unique<TerminalLines>(m_scrollback, *m_screen);
    m_input = std::make_unique<TerminalUserInput>(
        m_vterm, m_host, *m_lines, m_viewport, m_actions, m_metrics, static_cast<TerminalUserInput::Delegate&>(*this));
    m_programOutput = std::make_unique<TerminalProgramOutput>(m_vterm, *m_screen, m_actions, m_host, m_metrics,
        TerminalProgramOutput::Clipboard {
            [this](char selector) { m_input->requestClipboard(Code::clipboardRequestOsc52Read, selector); },
            [this](const QByteArray& text) { writeClipboard(Code::clipboardStandard, text); },
        });
    // Any report the reset makes lands in the delegate methods below, some of which dereference
    // m_input, so the parts have to exist by now.
    m_screen->reset();
    m_cursor.track();
    m_viewport.setRows(m_screen->rows());
    reconfigureRenderer();
    if (!m_host.isInMemory()) {
        m_host.startShell(config, m_screen->columns(), m_screen->rows(), [this](QByteArrayView bytes) { writeBuffer(bytes); },
            [this] {
                // The end goes through the queue like the shell's bytes, so it is handled by
                // process() on the main thread and not in this callback.
                m_queue.appendShellEnded();
                m_app.wake();
            });
    }
}

TerminalVtermSurface::~TerminalVtermSurface()
{
    // This uses m_input and stops the shell, so it has to come before the resets. It returns at
    // once if the surface was already shut down.
    shutDown();
    // The parts that hold libvterm go before it.
    m_programOutput.reset();
    m_input.reset();
    m_lines.reset();
    m_screen.reset();
    vterm_free(m_vterm);
}

void TerminalVtermSurface::shutDown()
{
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    // Queued work holds its own shared pointer to this flag, so it can still read it after the
    // surface is gone.
    m_alive->store(false);
    m_cursor.update(m_metrics.settings(), true);
    m_host.stop();
    // With no view, a later draw or pointer shape change no longer reaches the widget.
    m_view = nullptr;
    m_actions.clear();
    m_input->shutDown();
}

// ---- output of the host or the shell --------------------------------------------------------

void TerminalVtermSurface::writeBuffer(QByteArrayView bytes)
{
    const bool relieve = m_queue.append(bytes);
    if (bytes.isEmpty()) {
        return;
    }
    m_app.wake();
    QCoreApplication* application = QCoreApplication::instance();
    if (relieve && application) {
        // When append() asks for relief, process() is also queued on the application object's
        // thread and need not wait for the app's tick. The lambda tests its own copy of m_alive
        // before it touches the surface, which may have been destroyed by then.
        QMetaObject::invokeMethod(
            application,
            [alive = m_alive, this] {
                if (alive->load()) {
                    process();
                }
            },
            Qt::QueuedConnection);
    }
}

void TerminalVtermSurface::processExited(quint32 exitCode, quint64 runtimeMs)
{
    // The exit is queued and not acted on here, because this may run on any thread and stopping
    // the input belongs to process().
    m_queue.appendExit(exitCode, runtimeMs);
    m_app.wake();
}

void TerminalVtermSurface::process()
{
    if (m_shutDown) {
        return;
    }
    TerminalOutputQueue::Batch batch = m_queue.take();
    for (TerminalOutputQueue::Item& item : batch.items) {
        if (!item.bytes.isEmpty()) {
            m_programOutput->feed(item.bytes);
        }
        if (item.exit) {
            // The remote program ended: nothing more goes to it, and the screen stays.
            m_host.stopInput();
        }
        if (item.shellEnded) {
            m_host.stopInput();
            // Unlike the end of a remote program, the end of the local shell asks the host to
            // close the surface.
            if (m_app.runtime().closeSurfaceCallback) {
                m_app.runtime().closeSurfaceCallback(m_userdata, false);
            }
        }
    }
    // Flushing the damage marks rows and queues a render through screenDamaged(), so it has to
    // come before dispatchActions() or that render would wait for a later dispatch.
    m_screen->flushDamage();
    flushOutput();
    dispatchActions();
    // A batch may hold only part of the backlog. The rest gets a tick of its own, which lets the
    // main thread do other work between batches.
    if (batch.more) {
        m_app.wake();
    }
}

// ---- what the user's input asks ------------------------------------------------------------

void TerminalVtermSurface::wake()
{
    m_app.wake();
}

void TerminalVtermSurface::setPointerShape(Qt::CursorShape shape)
{
    if (m_view) {
        m_view->terminalKitSetPointerShape(shape);
    }
}

bool TerminalVtermSurface::hostHasClipboard(int clipboard) const
{
    // Only the selection clipboard is optional. Any other clipboard number counts as present.
    return clipboard != Code::clipboardSelection || m_app.runtime().supportsSelectionClipboard;
}

bool TerminalVtermSurface::writeClipboard(int clipboard, const QByteArray& text)
{
    const TerminalKitRuntimeConfig& runtime = m_app.runtime();
    if (!runtime.writeClipboardCallback || !hostHasClipboard(clipboard)) {
        return false;
    }
    const QByteArray mime("text/plain");
    // The content only borrows the two byte arrays, so its pointers are good for the length of the
    // callback and no longer.
    const TerminalKitClipboardContent content { mime.constData(), text.constData() };
    runtime.writeClipboardCallback(m_userdata, clipboard, &content, 1);
    return true;
}

bool TerminalVtermSurface::readClipboard(int clipboard, void* state)
{
    const TerminalKitRuntimeConfig& runtime = m_app.runtime();
    return runtime.readClipboardCallback && hostHasClipboard(clipboard) && runtime.readClipboardCallback(m_userdata, clipboard, state);
}

bool TerminalVtermSurface::confirmClipboardRead(const char* text, void* state, quint32 kind)
{
    const TerminalKitRuntimeConfig& runtime = m_app.runtime();
    if (!runtime.confirmReadClipboardCallback) {
        // False tells the caller that nobody was asked, so no answer will come for this state.
        return false;
    }
    runtime.confirmReadClipboardCallback(m_userdata, text, state, kind);
    return true;
}

// ---- frames and actions ---------------------------------------------------------------------

void TerminalVtermSurface::flushOutput()
{
    if (m_host.flush()) {
        m_app.wake();
    }
}

void TerminalVtermSurface::changed()
{
    m_actions.render();
    m_app.wake();
}

void TerminalVtermSurface::dispatchActions()
{
    m_actions.dispatch([this](const TerminalKitAction& action) {
        // Performing an action runs host code, which may shut this surface down in mid-loop, so
        // the flag is tested again before each action.
        if (m_shutDown) {
            return false;
        }
        m_app.performAction(this, action);
        return true;
    });
}

// ---- geometry, configuration and drawing ----------------------------------------------------

void TerminalVtermSurface::reconfigureRenderer()
{
    // The host hears of a cell size only when configure() reports a change, but the rows are
    // marked in either case, since colours may differ at the same cell size.
    if (m_metrics.configure()) {
        m_actions.cellSize(m_metrics.cell().width, m_metrics.cell().height);
    }
    m_cursor.update(m_metrics.settings());
    m_viewport.markAll();
}

void TerminalVtermSurface::applySettings(const TerminalKitSettings& settings)
{
    m_metrics.setSettings(settings);
    reconfigureRenderer();
    m_actions.configChange();
    // With a zero width or height there are no pixels to divide into cells, so the grid is left as
    // it is.
    if (m_metrics.widthPixels() > 0 && m_metrics.heightPixels() > 0) {
        // The grid follows the new cell size.
        setSize(m_metrics.widthPixels(), m_metrics.heightPixels());
    }
    dispatchActions();
}

void TerminalVtermSurface::setContentScale(double scale)
{
    if (m_metrics.setScale(scale)) {
        reconfigureRenderer();
        dispatchActions();
    }
}

void TerminalVtermSurface::setSize(quint32 widthPixels, quint32 heightPixels)
{
    const QPoint grid = m_metrics.gridFor(widthPixels, heightPixels);
    const bool gridChanged = grid.x() != m_screen->columns() || grid.y() != m_screen->rows();
    // Both tests are needed: a new font can change the grid at the same pixel size, and a new
    // pixel size can leave the grid alone. setPixelSize() stands first so that it runs, and stores
    // the size, whatever gridChanged says.
    if (!m_metrics.setPixelSize(widthPixels, heightPixels) && !gridChanged) {
        return;
    }
    if (gridChanged) {
        // The viewport learns its new row count first, because the resize and the flush report
        // damaged rows and moved lines to it.
        m_viewport.setRows(grid.y());
        m_screen->setSize(grid.y(), grid.x());
        m_screen->flushDamage();
        // A resize can move lines between the screen and the scrollback, so the scroll offset is
        // held to the new history size afterwards.
        m_viewport.clamp(m_scrollback.size());
    }
    m_viewport.setFrameSize(widthPixels, heightPixels);
    m_viewport.markAll();
    m_actions.render();
    m_host.resized(gridChanged, quint16(grid.x()), quint16(grid.y()), widthPixels, heightPixels);
    flushOutput();
    m_app.wake();
}

TerminalKitSurfaceSize TerminalVtermSurface::size() const
{
    return { quint16(m_screen->columns()), quint16(m_screen->rows()), m_metrics.widthPixels(), m_metrics.heightPixels(),
        quint32(m_metrics.cell().width), quint32(m_metrics.cell().height) };
}

void TerminalVtermSurface::setFocus(bool focused)
{
    if (focused == m_cursor.isFocused()) {
        return;
    }
    if (focused) {
        // libvterm writes a focus report only if the program has asked for them. The wake in
        // changed() brings the tick that sends it.
        vterm_state_focus_in(vterm_obtain_state(m_vterm));
    } else {
        vterm_state_focus_out(vterm_obtain_state(m_vterm));
    }
    m_cursor.setFocused(focused, m_metrics.settings());
    markCursorRow();
    changed();
}

void TerminalVtermSurface::setOcclusion(bool visible)
{
    if (m_cursor.setOnScreen(visible, m_metrics.settings())) {
        markCursorRow();
    }
}

void TerminalVtermSurface::draw()
{
    QImage& frame = m_viewport.frame();
    if (frame.isNull()) {
        return;
    }
    QPainter painter(&frame);
    QRect damaged;
    // drawRow() covers only the strips of the rows, so the padding above and below them gets its
    // colour from this fill.
    if (m_viewport.beginDraw()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(frame.rect(), m_metrics.renderer().defaultBackground());
        damaged = frame.rect();
    }
    const qint64 top = topVisibleLine();
    const int cellHeight = m_metrics.cell().height;
    for (int row = 0; row < m_screen->rows(); ++row) {
        if (m_viewport.takeRow(row)) {
            drawRow(painter, row, top);
            // With a top padding of 4 and cells 20 pixels high, row 3 adds the strip that starts
            // at y = 64 and is 20 pixels high, across the full frame width.
            damaged = damaged.united(QRect(0, m_metrics.paddingY() + row * cellHeight, frame.width(), cellHeight));
        }
    }
    m_viewport.endDraw();
    // Painting on the frame is finished before the view is told to show it.
    painter.end();
    if (m_view && !damaged.isEmpty()) {
        m_view->terminalKitNeedsDisplay(m_metrics.logical(damaged));
    }
}

void TerminalVtermSurface::drawRow(QPainter& painter, int row, qint64 top)
{
    const TerminalRenderer& renderer = m_metrics.renderer();
    const QRect rowRect(0, m_metrics.paddingY() + row * m_metrics.cell().height, m_viewport.frame().width(), m_metrics.cell().height);
    // Source mode replaces the old pixels outright, even under a translucent background. Glyphs
    // then need SourceOver so that their soft edges blend with it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rowRect, renderer.defaultBackground());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const TerminalLine line = m_lines->line(top + row);
    if (std::any_of(line.cells.begin(), line.cells.end(), [](const TerminalCell& cell) { return cell.attributes & TerminalCell::blink; })) {
        // The cursor's timer callback reads this note to decide between marking every row and
        // marking one.
        m_viewport.noteBlinkText();
    }
    const QPoint origin(m_metrics.paddingX(), rowRect.top());
    renderer.drawRow(painter, origin, line, m_screen->columns(), m_input->selection().row(*m_lines, top + row), m_cursor.blinkOn());
    const VTermPos cursor = m_cursor.position();
    // The cursor row counts from the top of the live screen, so it matches a viewport row only
    // when the view is not scrolled back.
    if (m_viewport.offset() != 0 || row != cursor.row) {
        return;
    }
    const QPoint cursorOrigin = origin + QPoint(cursor.col * m_metrics.cell().width, 0);
    // Composing text takes the cursor's place, so the two are never drawn together.
    if (!m_preedit.isEmpty()) {
        renderer.drawPreedit(painter, cursorOrigin, m_preedit);
    } else if (m_cursor.drawn(m_metrics.settings())) {
        renderer.drawCursor(painter, cursorOrigin, line, cursor.col, m_cursor.shape(m_metrics.settings()));
    }
}

void TerminalVtermSurface::paint(QPainter& painter, const QRect& logicalRect) const
{
    const QImage& frame = m_viewport.frame();
    if (frame.isNull()) {
        painter.fillRect(logicalRect, m_metrics.renderer().defaultBackground());
        return;
    }
    const double scale = m_metrics.scale();
    // The frame is in device pixels: at scale 2 the logical rectangle 10, 5, 100 by 20 reads from
    // 20, 10, 200 by 40.
    const QRectF source(logicalRect.x() * scale, logicalRect.y() * scale, logicalRect.width() * scale,
        logicalRect.height() * scale);
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(logicalRect), frame, source);
    painter.setCompositionMode(mode);
}

void TerminalVtermSurface::preedit(const QString& text)
{
    if (text == m_preedit) {
        return;
    }
    m_preedit = text;
    markCursorRow();
    changed();
}

void TerminalVtermSurface::imePoint(double* x, double* y, double* width, double* height) const
{
    // Gives the cursor's cell in logical units, for placing an input method's window. With scale
    // 2, padding 4, cells of 16 by 36 and the cursor at column 10, row 2, x is (4 + 160) / 2 = 82
    // and y is (4 + 72) / 2 = 38. A scrolled-back view shifts the point down by its offset.
    const TerminalRenderer::CellMetrics& cell = m_metrics.cell();
    const VTermPos cursor = m_cursor.position();
    const double scale = m_metrics.scale();
    *x = (m_metrics.paddingX() + cursor.col * cell.width) / scale;
    *y = (m_metrics.paddingY() + (cursor.row + m_viewport.offset()) * cell.height) / scale;
    *width = cell.width / scale;
    *height = cell.height / scale;
}

// ---- what the screen reports ----------------------------------------------------------------

void TerminalVtermSurface::screenDamaged(int startRow, int endRow)
{
    // endRow is exclusive: a report of 3 to 5 marks rows 3 and 4.
    for (int row = startRow; row < endRow; ++row) {
        m_viewport.markScreenRow(row);
    }
    m_actions.render();
}

void TerminalVtermSurface::screenCursorMoved(VTermPos pos, VTermPos oldPos, bool visible)
{
    // The old row is marked to erase the cursor there, the new one to draw it.
    m_viewport.markScreenRow(oldPos.row);
    m_viewport.markScreenRow(pos.row);
    if (m_cursor.moved(pos, visible, m_metrics.settings())) {
        markCursorRow();
    }
    m_actions.render();
}

void TerminalVtermSurface::screenPropertyChanged(VTermProp prop, const VTermValue& value)
{
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        m_cursor.setVisible(value.boolean, m_metrics.settings());
        markCursorRow();
        break;
    case VTERM_PROP_CURSORBLINK:
        if (m_cursor.programBlink(value.boolean, m_metrics.settings())) {
            markCursorRow();
        }
        break;
    case VTERM_PROP_CURSORSHAPE:
        m_cursor.programShape(value.number);
        markCursorRow();
        break;
    case VTERM_PROP_MOUSE:
        m_input->setPointerReports(value.number != VTERM_PROP_MOUSE_NONE);
        break;
    case VTERM_PROP_ALTSCREEN:
        m_input->setAlternateScreen(value.boolean);
        // The view returns to the live screen, since an offset into the history means nothing
        // after the switch. Every row is marked because the whole content changes.
        m_viewport.toBottom();
        m_viewport.markAll();
        break;
    case VTERM_PROP_REVERSE:
        m_metrics.setReverseVideo(value.boolean);
        // Reverse video affects the default colours, so the renderer is set up anew and every row
        // repainted.
        reconfigureRenderer();
        break;
    default:
        break;
    }
    m_actions.render();
}

void TerminalVtermSurface::screenBell()
{
    m_actions.bell();
}

void TerminalVtermSurface::screenLinePushed()
{
    m_viewport.linePushed(m_scrollback.size());
}

void TerminalVtermSurface::screenLinePopped()
{
    // Lines that return to the screen shrink the history, so an offset that now lies past its end
    // is pulled back.
    m_viewport.clamp(m_scrollback.size());
}

} // namespace kelvra

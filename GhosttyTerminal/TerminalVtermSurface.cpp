#include "GhosttyTerminal/TerminalVtermSurface.h"

#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"
#include "GhosttyTerminal/TerminalPseudoTerminal.h"
#include "GhosttyTerminal/TerminalVtermApp.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <chrono>
#include <cmath>

namespace kelvra {

namespace {

namespace Code = TerminalKitCode;

// At most this much of the queue is fed in one tick, so a flood of output never holds the
// main thread for long; the rest waits for the next tick.
constexpr qsizetype tickBudget = 1024 * 1024;
// Past this much unprocessed output (the view hidden, no ticks coming), the kit feeds the
// screen by itself so the queue stays bounded.
constexpr qsizetype queueRelief = 4 * 1024 * 1024;
constexpr qint64 notificationInterval = 2'000'000'000; // ns
constexpr int notificationTitleLimit = 256;
constexpr int notificationBodyLimit = 1024;

qint64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TerminalVtermSurface* self(void* user)
{
    return static_cast<TerminalVtermSurface*>(user);
}

// Cuts a text to `limit` characters without splitting a surrogate pair.
QString capped(const QString& text, int limit)
{
    if (text.size() <= limit) {
        return text;
    }
    qsizetype end = limit;
    if (text[end - 1].isHighSurrogate()) {
        --end;
    }
    return text.first(end);
}

QString colorReply(const QColor& color)
{
    return QStringLiteral("rgb:%1/%2/%3")
        .arg(color.red() * 257, 4, 16, QLatin1Char('0'))
        .arg(color.green() * 257, 4, 16, QLatin1Char('0'))
        .arg(color.blue() * 257, 4, 16, QLatin1Char('0'));
}

} // namespace

TerminalVtermSurface::TerminalVtermSurface(TerminalVtermApp& app, const TerminalKitSurfaceConfig& config)
    : m_app(app)
    , m_userdata(config.userdata)
    , m_view(config.platform_tag == Code::platformQtWidget ? config.platform.view : nullptr)
    , m_inMemory(config.backend == Code::backendInMemory)
    , m_receiveUserdata(config.receive_userdata)
    , m_receiveBuffer(config.receive_buffer)
    , m_receiveResize(config.receive_resize)
    , m_settings(app.settings())
    , m_scale(config.scale_factor > 0 && std::isfinite(config.scale_factor) ? config.scale_factor : 1)
    , m_fontSizeOverride(config.font_size > 0 && std::isfinite(config.font_size) ? config.font_size : 0)
    , m_colorScheme(app.colorScheme())
{
    m_vterm = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(
        m_vterm, [](const char* bytes, size_t length, void* user) { self(user)->onOutput(bytes, length); }, this);
    m_state = vterm_obtain_state(m_vterm);
    m_screen = std::make_unique<TerminalScreen>(m_vterm, m_scrollback, static_cast<TerminalScreen::Delegate&>(*this));
    m_screen->reset();
    m_tracking = true;
    m_dirtyRows.assign(size_t(m_rows), true);

    m_blinkTimer.setInterval(600);
    m_blinkTimer.callOnTimeout([this] {
        m_blinkOn = !m_blinkOn;
        if (m_hasBlinkText) {
            markAllDirty();
        } else {
            markRowDirty(m_cursor.row + m_viewportOffset);
        }
        queueRender();
        wake();
    });
    reconfigureRenderer();

    if (!m_inMemory) {
        const QString directory = config.working_directory ? QFile::decodeName(config.working_directory) : QString();
        QStringList environment;
        for (size_t i = 0; config.env_vars && i < config.env_var_count; ++i) {
            environment.append(QString::fromUtf8(config.env_vars[i].key) + QLatin1Char('=')
                + QString::fromUtf8(config.env_vars[i].value));
        }
        TerminalPseudoTerminal::Launch launch = TerminalPseudoTerminal::shellLaunch(
            config.command ? QString::fromUtf8(config.command) : QString(), environment, directory);
        launch.columns = quint16(m_columns);
        launch.rows = quint16(m_rows);
        m_shell = std::make_unique<TerminalPseudoTerminal>();
        m_shell->onOutput = [this](QByteArrayView bytes) { writeBuffer(bytes); };
        m_shell->onExit = [this](int) {
            {
                const std::lock_guard guard(m_queueLock);
                m_queue.push_back({ {}, std::nullopt, true });
            }
            m_app.wake();
        };
        if (!m_shell->start(launch)) {
            m_inputStopped = true;
            m_shell.reset();
        } else if (config.initial_input) {
            m_output.append(config.initial_input);
        }
    }
}

TerminalVtermSurface::~TerminalVtermSurface()
{
    shutDown();
    vterm_free(m_vterm);
}

void TerminalVtermSurface::shutDown()
{
    if (m_shutDown) {
        return;
    }
    m_shutDown = true;
    m_alive->store(false);
    m_blinkTimer.stop();
    if (m_shell) {
        m_shell->stop();
    }
    m_view = nullptr;
    m_pendingActions.clear();
    m_clipboardRequests.clear();
}

// ---- input from the host or the shell ------------------------------------------------------

void TerminalVtermSurface::writeBuffer(QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
        return;
    }
    bool relieve = false;
    {
        const std::lock_guard guard(m_queueLock);
        if (m_queue.empty() || m_queue.back().exit || m_queue.back().shellEnded) {
            m_queue.push_back({});
        }
        m_queue.back().bytes.append(bytes.data(), bytes.size());
        m_queuedBytes += bytes.size();
        relieve = m_queuedBytes > queueRelief && !m_reliefPosted;
        m_reliefPosted = m_reliefPosted || relieve;
    }
    m_app.wake();
    if (relieve) {
        if (QCoreApplication* application = QCoreApplication::instance()) {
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
}

void TerminalVtermSurface::processExited(quint32 exitCode, quint64 runtimeMs)
{
    {
        const std::lock_guard guard(m_queueLock);
        m_queue.push_back({ {}, std::pair(exitCode, runtimeMs), false });
    }
    m_app.wake();
}

void TerminalVtermSurface::process()
{
    if (m_shutDown) {
        return;
    }
    std::vector<QueueItem> items;
    bool more = false;
    {
        const std::lock_guard guard(m_queueLock);
        qsizetype taken = 0;
        while (!m_queue.empty() && taken < tickBudget) {
            QueueItem& front = m_queue.front();
            const qsizetype room = tickBudget - taken;
            if (front.bytes.size() > room) {
                items.push_back({ front.bytes.first(room), std::nullopt, false });
                front.bytes.remove(0, room);
                taken += room;
                break;
            }
            taken += front.bytes.size();
            items.push_back(std::move(front));
            m_queue.erase(m_queue.begin());
        }
        m_queuedBytes -= taken;
        more = !m_queue.empty();
        m_reliefPosted = false;
    }
    for (QueueItem& item : items) {
        if (!item.bytes.isEmpty()) {
            feedTerminal(item.bytes);
        }
        if (item.exit) {
            // The remote program ended: nothing more goes to it, and the screen stays.
            m_inputStopped = true;
        }
        if (item.shellEnded) {
            m_inputStopped = true;
            if (m_app.runtime().closeSurfaceCallback) {
                m_app.runtime().closeSurfaceCallback(m_userdata, false);
            }
        }
    }
    m_screen->flushDamage();
    flushOutput();
    dispatchActions();
    if (more) {
        wake();
    }
}

void TerminalVtermSurface::feedTerminal(QByteArrayView bytes)
{
    const TerminalControlStringScanner::Sink forward {
        [this](QByteArrayView pass) { vterm_input_write(m_vterm, pass.data(), size_t(pass.size())); },
        [this](TerminalControlStringScanner::Kind kind, QByteArrayView payload, QByteArrayView sequence) {
            handleControlString(kind, payload, sequence);
        },
        [this](int count) { m_screen->repeatLastCharacter(count); },
    };
    m_scanner.scan(bytes, forward);
}

void TerminalVtermSurface::handleControlString(TerminalControlStringScanner::Kind kind, QByteArrayView payload,
    QByteArrayView sequence)
{
    switch (kind) {
    case TerminalControlStringScanner::Kind::osc:
        handleOsc(payload);
        return;
    case TerminalControlStringScanner::Kind::dcs:
        // Whole, libvterm answers status requests (DECRQSS) itself.
        vterm_input_write(m_vterm, sequence.data(), size_t(sequence.size()));
        return;
    default:
        // APC, PM and SOS carry nothing this terminal uses.
        return;
    }
}

void TerminalVtermSurface::handleOsc(QByteArrayView payload)
{
    const qsizetype separator = payload.indexOf(';');
    const QByteArrayView command = separator < 0 ? payload : payload.first(separator);
    const QByteArray rest = separator < 0 ? QByteArray() : payload.sliced(separator + 1).toByteArray();
    bool numeric = false;
    const int number = command.toByteArray().toInt(&numeric);
    if (!numeric) {
        return;
    }
    switch (number) {
    case 0:
    case 2:
        queueTextAction(Code::actionSetTitle, rest);
        return;
    case 7: {
        // A file URL names the directory; anything else is passed on as it came.
        const QUrl url(QString::fromUtf8(rest));
        const QString path = url.scheme() == QLatin1String("file") ? url.path() : QString::fromUtf8(rest);
        queueTextAction(Code::actionPwd, path.toUtf8());
        return;
    }
    case 9: {
        if (rest.startsWith("4;") || rest == "4") {
            const QList<QByteArray> parts = rest.split(';');
            const int state = parts.size() > 1 ? parts[1].toInt() : 0;
            bool hasProgress = false;
            const int progress = parts.size() > 2 ? parts[2].toInt(&hasProgress) : -1;
            const qint8 percent = hasProgress ? qint8(std::clamp(progress, 0, 100)) : qint8(-1);
            PendingAction action;
            action.tag = Code::actionProgressReport;
            action.words[0] = quint64(quint32(state)) | (quint64(quint8(percent)) << 32);
            queueAction(std::move(action));
            return;
        }
        queueTextAction(Code::actionDesktopNotification, QByteArray(), rest);
        return;
    }
    case 777: {
        const QList<QByteArray> parts = rest.split(';');
        if (!parts.isEmpty() && parts[0] == "notify") {
            const QByteArray title = parts.value(1);
            const QByteArray body = parts.size() > 2 ? rest.sliced(parts[0].size() + parts[1].size() + 2) : QByteArray();
            queueTextAction(Code::actionDesktopNotification, title, body);
        }
        return;
    }
    case 133: {
        const char mark = rest.isEmpty() ? 0 : rest[0];
        if (mark == 'C') {
            m_commandStartedNs = steadyNanoseconds();
        } else if (mark == 'D') {
            bool hasCode = false;
            const QList<QByteArray> parts = rest.split(';');
            const int code = parts.size() > 1 ? parts[1].toInt(&hasCode) : -1;
            const qint16 exit = hasCode && code >= 0 ? qint16(std::min(code, 32767)) : qint16(-1);
            const quint64 duration = m_commandStartedNs ? quint64(steadyNanoseconds() - *m_commandStartedNs) : 0;
            m_commandStartedNs.reset();
            PendingAction action;
            action.tag = Code::actionCommandFinished;
            action.words[0] = quint64(quint16(exit));
            action.words[1] = duration;
            queueAction(std::move(action));
        }
        return;
    }
    case 52:
        handleClipboardOsc(QString::fromLatin1(rest));
        return;
    case 10:
    case 11:
    case 12:
        if (rest == "?") {
            answerColorQuery(number);
        }
        return;
    default:
        return;
    }
}

void TerminalVtermSurface::handleClipboardOsc(const QString& arguments)
{
    const qsizetype separator = arguments.indexOf(QLatin1Char(';'));
    if (separator < 0) {
        return;
    }
    const QString selectors = arguments.first(separator);
    const QString data = arguments.sliced(separator + 1);
    const char selector = selectors.isEmpty() ? 'c' : selectors[0].toLatin1();
    if (data == QLatin1String("?")) {
        requestClipboard(Code::clipboardRequestOsc52Read, selector);
        return;
    }
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || m_inputStopped || !m_app.runtime().writeClipboardCallback) {
        return;
    }
    const QByteArray text = *decoded;
    const QByteArray mime("text/plain");
    const TerminalKitClipboardContent content { mime.constData(), text.constData() };
    m_app.runtime().writeClipboardCallback(m_userdata, Code::clipboardStandard, &content, 1);
}

void TerminalVtermSurface::answerColorQuery(int which)
{
    const QColor color = which == 10 ? m_settings.foreground
        : which == 11                ? m_settings.background
                                     : m_settings.cursorColor.value_or(m_settings.foreground);
    m_output.append("\x1b]" + QByteArray::number(which) + ';' + colorReply(color).toLatin1() + "\x1b\\");
}

void TerminalVtermSurface::onOutput(const char* bytes, size_t length)
{
    (m_capture ? *m_capture : m_output).append(bytes, qsizetype(length));
}

QByteArray TerminalVtermSurface::captureOutput(const std::function<void()>& produce)
{
    QByteArray captured;
    m_capture = &captured;
    produce();
    m_capture = nullptr;
    return captured;
}

void TerminalVtermSurface::flushOutput()
{
    if (m_output.isEmpty()) {
        return;
    }
    if (m_inMemory) {
        const QByteArray bytes = std::exchange(m_output, {});
        if (m_receiveBuffer && !m_inputStopped) {
            m_receiveBuffer(m_receiveUserdata, reinterpret_cast<const quint8*>(bytes.constData()), size_t(bytes.size()));
        }
        return;
    }
    if (!m_shell || m_inputStopped) {
        m_output.clear();
        return;
    }
    const qsizetype written = m_shell->write(m_output);
    m_output.remove(0, written);
    if (!m_output.isEmpty()) {
        // The terminal is full; what is left goes at the next tick.
        wake();
    }
}

void TerminalVtermSurface::wake()
{
    m_app.wake();
}

// ---- actions --------------------------------------------------------------------------------

void TerminalVtermSurface::queueRender()
{
    m_needsRender = true;
}

void TerminalVtermSurface::queueAction(PendingAction action)
{
    m_pendingActions.push_back(std::move(action));
}

void TerminalVtermSurface::queueTextAction(quint32 tag, const QByteArray& first, const QByteArray& second)
{
    PendingAction action;
    action.tag = tag;
    if (tag == Code::actionDesktopNotification) {
        const qint64 now = steadyNanoseconds();
        if (m_lastNotificationNs && now - *m_lastNotificationNs < notificationInterval) {
            TerminalDebugLog::log(TerminalDebugCategory::actions, [] { return QStringLiteral("notification dropped: too soon after the last"); });
            return;
        }
        m_lastNotificationNs = now;
        action.first = capped(QString::fromUtf8(first), notificationTitleLimit).toUtf8();
        action.second = capped(QString::fromUtf8(second), notificationBodyLimit).toUtf8();
        action.firstWord = 1;
        action.secondWord = 2;
    } else if (tag == Code::actionMouseOverLink) {
        action.first = first;
        action.firstWord = first.isNull() ? 0 : 1;
        action.words[1] = quint64(first.size());
    } else if (tag == Code::actionOpenUrl) {
        action.words[0] = Code::urlKindText;
        action.first = first;
        action.firstWord = 2;
        action.words[2] = quint64(first.size());
    } else {
        action.first = first;
        action.firstWord = 1;
    }
    queueAction(std::move(action));
}

void TerminalVtermSurface::dispatchActions()
{
    if (m_needsRender) {
        m_needsRender = false;
        PendingAction render;
        render.tag = Code::actionRender;
        m_pendingActions.push_back(std::move(render));
    }
    // Taken first: a host that answers an action may call back into this surface.
    std::vector<PendingAction> actions = std::exchange(m_pendingActions, {});
    for (PendingAction& pending : actions) {
        if (m_shutDown) {
            return;
        }
        TerminalKitAction action;
        action.tag = pending.tag;
        std::copy(std::begin(pending.words), std::end(pending.words), action.words);
        if (pending.firstWord > 0) {
            action.words[pending.firstWord - 1] = quint64(reinterpret_cast<uintptr_t>(pending.first.constData()));
        }
        if (pending.secondWord > 0) {
            action.words[pending.secondWord - 1] = quint64(reinterpret_cast<uintptr_t>(pending.second.constData()));
        }
        m_app.performAction(this, action);
    }
}

// ---- geometry, configuration and drawing ----------------------------------------------------

int TerminalVtermSurface::paddingX() const
{
    return int(std::lround(m_settings.paddingX * m_scale));
}

int TerminalVtermSurface::paddingY() const
{
    return int(std::lround(m_settings.paddingY * m_scale));
}

void TerminalVtermSurface::reconfigureRenderer()
{
    const double fontSize = m_fontSizeOverride > 0 ? double(m_fontSizeOverride) : m_settings.fontSize;
    if (m_renderer.configure(m_settings, fontSize, m_scale)) {
        PendingAction action;
        action.tag = Code::actionCellSize;
        action.words[0] = quint64(quint32(m_renderer.cell().width)) | (quint64(quint32(m_renderer.cell().height)) << 32);
        queueAction(std::move(action));
    }
    updateBlinkTimer();
    markAllDirty();
}

void TerminalVtermSurface::applySettings(const TerminalKitSettings& settings)
{
    m_settings = settings;
    reconfigureRenderer();
    PendingAction change;
    change.tag = Code::actionConfigChange;
    queueAction(std::move(change));
    if (m_widthPixels > 0 && m_heightPixels > 0) {
        setSize(m_widthPixels, m_heightPixels);
    }
    dispatchActions();
}

void TerminalVtermSurface::setContentScale(double scale)
{
    if (!(scale > 0) || !std::isfinite(scale) || scale == m_scale) {
        return;
    }
    m_scale = scale;
    reconfigureRenderer();
    dispatchActions();
}

void TerminalVtermSurface::setSize(quint32 widthPixels, quint32 heightPixels)
{
    const TerminalRenderer::CellMetrics& cell = m_renderer.cell();
    const int columns = std::clamp(int((qint64(widthPixels) - 2 * paddingX()) / cell.width), 1, 65535);
    const int rows = std::clamp(int((qint64(heightPixels) - 2 * paddingY()) / cell.height), 1, 65535);
    const bool pixelsChanged = widthPixels != m_widthPixels || heightPixels != m_heightPixels;
    const bool gridChanged = columns != m_columns || rows != m_rows;
    if (!pixelsChanged && !gridChanged) {
        return;
    }
    m_widthPixels = widthPixels;
    m_heightPixels = heightPixels;
    if (gridChanged) {
        m_columns = columns;
        m_rows = rows;
        m_dirtyRows.assign(size_t(rows), true);
        m_screen->setSize(rows, columns);
        m_screen->flushDamage();
        m_viewportOffset = std::min(m_viewportOffset, m_scrollback.size());
        if (m_shell) {
            m_shell->resize(quint16(columns), quint16(rows), widthPixels, heightPixels);
        }
    }
    if (widthPixels > 0 && heightPixels > 0 && widthPixels <= 32768 && heightPixels <= 32768) {
        m_frame = QImage(int(widthPixels), int(heightPixels), QImage::Format_ARGB32_Premultiplied);
    } else {
        m_frame = QImage();
    }
    markAllDirty();
    queueRender();
    if (m_inMemory && m_receiveResize) {
        m_receiveResize(m_receiveUserdata, quint16(columns), quint16(rows), widthPixels, heightPixels);
    }
    flushOutput();
    wake();
}

TerminalKitSurfaceSize TerminalVtermSurface::size() const
{
    return { quint16(m_columns), quint16(m_rows), m_widthPixels, m_heightPixels, quint32(m_renderer.cell().width),
        quint32(m_renderer.cell().height) };
}

void TerminalVtermSurface::setFocus(bool focused)
{
    if (focused == m_focused) {
        return;
    }
    m_focused = focused;
    if (focused) {
        vterm_state_focus_in(m_state);
    } else {
        vterm_state_focus_out(m_state);
    }
    m_blinkOn = true;
    updateBlinkTimer();
    markRowDirty(m_cursor.row + m_viewportOffset);
    queueRender();
    wake();
}

void TerminalVtermSurface::setOcclusion(bool visible)
{
    m_visible = visible;
    updateBlinkTimer();
}

void TerminalVtermSurface::updateBlinkTimer()
{
    const bool blinks = m_programCursorBlink.value_or(m_settings.cursorBlink);
    const bool run = blinks && m_focused && m_visible && m_cursorVisible && !m_shutDown;
    if (run && !m_blinkTimer.isActive()) {
        m_blinkTimer.start();
    } else if (!run && m_blinkTimer.isActive()) {
        m_blinkTimer.stop();
        m_blinkOn = true;
        markRowDirty(m_cursor.row + m_viewportOffset);
    }
}

void TerminalVtermSurface::markRowDirty(int viewportRow)
{
    if (viewportRow >= 0 && size_t(viewportRow) < m_dirtyRows.size()) {
        m_dirtyRows[size_t(viewportRow)] = true;
    }
}

void TerminalVtermSurface::markAllDirty()
{
    m_allDirty = true;
}

void TerminalVtermSurface::invalidate()
{
    markAllDirty();
}

void TerminalVtermSurface::refresh()
{
    dispatchActions();
}

qint64 TerminalVtermSurface::firstScreenLine() const
{
    return m_scrollback.firstNumber() + m_scrollback.size();
}

qint64 TerminalVtermSurface::topVisibleLine() const
{
    return firstScreenLine() - m_viewportOffset;
}

TerminalLine TerminalVtermSurface::screenLine(int row) const
{
    return m_screen->line(row);
}

TerminalLine TerminalVtermSurface::lineByNumber(qint64 number) const
{
    const qint64 index = number - m_scrollback.firstNumber();
    if (index < 0) {
        return {};
    }
    if (index < m_scrollback.size()) {
        return m_scrollback.line(int(index));
    }
    const qint64 row = index - m_scrollback.size();
    return row < m_rows ? screenLine(int(row)) : TerminalLine {};
}

void TerminalVtermSurface::draw()
{
    if (m_frame.isNull()) {
        return;
    }
    QPainter painter(&m_frame);
    const QColor background = m_renderer.defaultBackground();
    const int cellHeight = m_renderer.cell().height;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QRect damaged;
    if (m_allDirty) {
        painter.fillRect(m_frame.rect(), background);
        std::fill(m_dirtyRows.begin(), m_dirtyRows.end(), true);
        damaged = m_frame.rect();
        m_hasBlinkText = false;
    }
    const qint64 top = topVisibleLine();
    const bool cursorInView = m_viewportOffset == 0;
    for (int row = 0; row < m_rows; ++row) {
        if (!m_dirtyRows[size_t(row)]) {
            continue;
        }
        m_dirtyRows[size_t(row)] = false;
        const QRect rowRect(0, paddingY() + row * cellHeight, m_frame.width(), cellHeight);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rowRect, background);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const TerminalLine line = lineByNumber(top + row);
        for (const TerminalCell& cell : line.cells) {
            if (cell.attributes & TerminalCell::blink) {
                m_hasBlinkText = true;
                break;
            }
        }
        const QPoint origin(paddingX(), rowRect.top());
        m_renderer.drawRow(painter, origin, line, m_columns, rowSelection(top + row), m_blinkOn);
        if (cursorInView && row == m_cursor.row) {
            if (!m_preedit.isEmpty()) {
                m_renderer.drawPreedit(painter, origin + QPoint(m_cursor.col * m_renderer.cell().width, 0), m_preedit);
            } else if (m_cursorVisible) {
                const bool blinks = m_programCursorBlink.value_or(m_settings.cursorBlink);
                const TerminalCursorStyle style = m_programCursorStyle.value_or(m_settings.cursorStyle);
                const TerminalRenderer::CursorShape shape = !m_focused ? TerminalRenderer::CursorShape::hollow
                    : style == TerminalCursorStyle::bar                ? TerminalRenderer::CursorShape::bar
                    : style == TerminalCursorStyle::underline          ? TerminalRenderer::CursorShape::underline
                                                                       : TerminalRenderer::CursorShape::block;
                if (m_blinkOn || !blinks || !m_focused) {
                    m_renderer.drawCursor(painter, origin + QPoint(m_cursor.col * m_renderer.cell().width, 0), line,
                        m_cursor.col, shape);
                }
            }
        }
        damaged = damaged.united(rowRect);
    }
    m_allDirty = false;
    painter.end();
    if (m_view && !damaged.isEmpty()) {
        m_view->terminalKitNeedsDisplay(QRectF(damaged.x() / m_scale, damaged.y() / m_scale,
            damaged.width() / m_scale, damaged.height() / m_scale));
    }
}

void TerminalVtermSurface::paint(QPainter& painter, const QRect& logicalRect) const
{
    if (m_frame.isNull()) {
        painter.fillRect(logicalRect, m_renderer.defaultBackground());
        return;
    }
    const QRectF source(logicalRect.x() * m_scale, logicalRect.y() * m_scale, logicalRect.width() * m_scale,
        logicalRect.height() * m_scale);
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(logicalRect), m_frame, source);
    painter.setCompositionMode(mode);
}

// ---- what the screen reports ----------------------------------------------------------------

void TerminalVtermSurface::screenDamaged(int startRow, int endRow)
{
    for (int row = startRow; row < endRow; ++row) {
        markRowDirty(row + m_viewportOffset);
    }
    queueRender();
}

void TerminalVtermSurface::screenCursorMoved(VTermPos pos, VTermPos oldPos, bool visible)
{
    markRowDirty(oldPos.row + m_viewportOffset);
    markRowDirty(pos.row + m_viewportOffset);
    m_cursor = pos;
    if (visible != m_cursorVisible) {
        m_cursorVisible = visible;
        updateBlinkTimer();
    }
    m_blinkOn = true;
    queueRender();
}

void TerminalVtermSurface::screenPropertyChanged(VTermProp prop, const VTermValue& value)
{
    switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
        m_cursorVisible = value.boolean;
        markRowDirty(m_cursor.row + m_viewportOffset);
        updateBlinkTimer();
        break;
    case VTERM_PROP_CURSORBLINK:
        if (m_tracking) {
            m_programCursorBlink = bool(value.boolean);
            updateBlinkTimer();
        }
        break;
    case VTERM_PROP_CURSORSHAPE:
        if (m_tracking) {
            m_programCursorStyle = value.number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? TerminalCursorStyle::underline
                : value.number == VTERM_PROP_CURSORSHAPE_BAR_LEFT                   ? TerminalCursorStyle::bar
                                                                                     : TerminalCursorStyle::block;
            markRowDirty(m_cursor.row + m_viewportOffset);
        }
        break;
    case VTERM_PROP_MOUSE:
        m_mouseMode = value.number;
        break;
    case VTERM_PROP_ALTSCREEN:
        m_altScreen = value.boolean;
        m_viewportOffset = 0;
        markAllDirty();
        break;
    default:
        break;
    }
    queueRender();
}

void TerminalVtermSurface::screenBell()
{
    PendingAction bell;
    bell.tag = Code::actionRingBell;
    queueAction(std::move(bell));
}

void TerminalVtermSurface::screenLinePushed()
{
    if (m_viewportOffset > 0) {
        // The user is reading back: the view stays on the same lines while output goes on.
        m_viewportOffset = std::min(m_viewportOffset + 1, m_scrollback.size());
        markAllDirty();
    }
}

void TerminalVtermSurface::screenLinePopped()
{
    m_viewportOffset = std::min(m_viewportOffset, m_scrollback.size());
}

} // namespace kelvra

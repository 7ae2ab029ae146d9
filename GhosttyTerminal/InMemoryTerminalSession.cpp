/*
 * Joins a host to a terminal surface, with one mutex guarding the surface handle, its kit and the
 * last reported grid. Host output and exit reports reach the kit with the mutex held, so a detach
 * waits until a running kit call returns. Bytes from the terminal go to the write handler without
 * it. Grid reports are merged with the stored grid under the mutex and passed on after its
 * release. The stored grid outlives both attach and detach.
 */
#include "GhosttyTerminal/InMemoryTerminalSession.h"

#include "GhosttyTerminal/TerminalDebugLog.h"
#include "GhosttyTerminal/TerminalDebugText.h"
#include "GhosttyTerminal/TerminalKit.h"

namespace kelvra {

namespace {

QString metrics(const InMemoryTerminalViewport& v)
{
    return TerminalDebugText::metricsText(v.columns, v.rows, v.widthPixels, v.heightPixels, v.cellWidthPixels,
        v.cellHeightPixels);
}

quint32 knownOr(quint32 value, quint32 fallback)
{
    return value != 0 ? value : fallback;
}

} // namespace

InMemoryTerminalSession::InMemoryTerminalSession(WriteHandler writeHandler, ResizeHandler resizeHandler)
    : m_writeHandler(std::move(writeHandler))
    , m_resizeHandler(std::move(resizeHandler))
{
}

void InMemoryTerminalSession::feed(QByteArrayView bytes)
{
    // Held through the kit call, so detachSurface on another thread cannot clear the handle while
    // the kit uses it. The mutex is not recursive: a kit call that came back into resize on this
    // thread would deadlock.
    const std::lock_guard guard(m_lock);
    if (!m_surface) {
        TerminalDebugLog::log(TerminalDebugCategory::output,
            [&] { return QLatin1String("terminal <- host dropped ") + TerminalDebugText::payloadPreview(bytes); });
        return;
    }
    TerminalDebugLog::log(TerminalDebugCategory::output,
        [&] { return QLatin1String("terminal <- host ") + TerminalDebugText::payloadPreview(bytes); });
    // The kit only queues the bytes and wakes the main thread; its replies leave later
    // through the receive callback, never from inside this lock.
    m_kit->surfaceWriteBuffer(m_surface, bytes.data(), uintptr_t(bytes.size()));
}

void InMemoryTerminalSession::feedText(const QString& text)
{
    feed(text.toUtf8());
}

void InMemoryTerminalSession::sendInput(const QByteArray& bytes)
{
    TerminalDebugLog::log(TerminalDebugCategory::input,
        [&] { return QLatin1String("host <- direct input ") + TerminalDebugText::payloadPreview(bytes); });
    // The handler is const and set at construction, so it is read without the mutex. An empty
    // handler discards the bytes.
    if (m_writeHandler) {
        m_writeHandler(bytes);
    }
}

void InMemoryTerminalSession::resize(const InMemoryTerminalViewport& viewport)
{
    InMemoryTerminalViewport merged = viewport;
    bool unchanged = false;
    {
        const std::lock_guard guard(m_lock);
        // The first report has nothing to merge with, so its zeros stay and it counts as changed.
        // Later, with 80x24 cells and 800x480 pixels stored, a report of 100x24 with zero pixels
        // becomes 100x24 with 800x480. Columns and rows are taken as they come, even when zero.
        if (m_lastResize) {
            merged.widthPixels = knownOr(viewport.widthPixels, m_lastResize->widthPixels);
            merged.heightPixels = knownOr(viewport.heightPixels, m_lastResize->heightPixels);
            merged.cellWidthPixels = knownOr(viewport.cellWidthPixels, m_lastResize->cellWidthPixels);
            merged.cellHeightPixels = knownOr(viewport.cellHeightPixels, m_lastResize->cellHeightPixels);
            unchanged = merged == *m_lastResize;
        }
        // Stored before the handler runs, so a handler that repeats the same grid through resize
        // ends at the unchanged branch instead of recursing.
        if (!unchanged) {
            m_lastResize = merged;
        }
    }
    if (unchanged) {
        TerminalDebugLog::log(TerminalDebugCategory::metrics, [&] { return QLatin1String("resize unchanged ") + metrics(merged); });
        return;
    }
    TerminalDebugLog::log(TerminalDebugCategory::metrics, [&] { return QLatin1String("resize dispatched ") + metrics(merged); });
    if (m_resizeHandler) {
        m_resizeHandler(merged);
    }
}

void InMemoryTerminalSession::processExited(quint32 exitCode, quint64 runtimeMs)
{
    const std::lock_guard guard(m_lock);
    if (!m_surface) {
        TerminalDebugLog::log(TerminalDebugCategory::lifecycle, [&] {
            return QStringLiteral("process exit ignored: missing surface exitCode=%1 runtimeMs=%2").arg(exitCode).arg(runtimeMs);
        });
        return;
    }
    TerminalDebugLog::log(TerminalDebugCategory::lifecycle,
        [&] { return QStringLiteral("process exit exitCode=%1 runtimeMs=%2").arg(exitCode).arg(runtimeMs); });
    m_kit->surfaceProcessExited(m_surface, exitCode, runtimeMs);
}

std::optional<QString> InMemoryTerminalSession::screenText()
{
    const std::lock_guard guard(m_lock);
    if (!m_surface) {
        return std::nullopt;
    }
    TerminalKitSelection whole;
    whole.topLeft = { TerminalKitCode::pointViewport, TerminalKitCode::coordTopLeft, 0, 0 };
    whole.bottomRight = { TerminalKitCode::pointViewport, TerminalKitCode::coordBottomRight, 0, 0 };
    TerminalKitText text;
    if (!m_kit->surfaceReadText(m_surface, whole, &text)) {
        return std::nullopt;
    }
    // Copied before surfaceFreeText releases the kit's buffer. A successful read with no text
    // gives an empty string, distinct from the absent value of a failed read.
    const QString result = text.text && text.textLength > 0 ? QString::fromUtf8(text.text, qsizetype(text.textLength)) : QString();
    m_kit->surfaceFreeText(m_surface, &text);
    return result;
}

void InMemoryTerminalSession::receiveBufferCallback(void* session, const quint8* bytes, size_t count)
{
    auto* self = static_cast<InMemoryTerminalSession*>(session);
    if (!self || !bytes) {
        return;
    }
    // A deep copy, so the handler may keep the bytes whatever becomes of the kit's buffer.
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(count));
    TerminalDebugLog::log(TerminalDebugCategory::input,
        [&] { return QLatin1String("host <- terminal ") + TerminalDebugText::payloadPreview(data); });
    if (self->m_writeHandler) {
        self->m_writeHandler(data);
    }
}

void InMemoryTerminalSession::receiveResizeCallback(void* session, quint16 columns, quint16 rows, quint32 widthPixels,
    quint32 heightPixels)
{
    auto* self = static_cast<InMemoryTerminalSession*>(session);
    if (!self) {
        return;
    }
    TerminalDebugLog::log(TerminalDebugCategory::metrics, [&] {
        return QStringLiteral("receive resize cols=%1 rows=%2 pixels=%3x%4").arg(columns).arg(rows).arg(widthPixels).arg(heightPixels);
    });
    // This callback carries no cell size; the two zeros make resize keep the last known one, such
    // as 10x20.
    self->resize({ columns, rows, widthPixels, heightPixels, 0, 0 });
}

void InMemoryTerminalSession::attachSurface(TerminalKit* kit, TerminalKitSurface surface)
{
    // Kit and handle change together under the mutex, so no call can pair a surface with another's
    // kit. The last grid is kept, so a new surface reporting that same grid does not trigger the
    // resize handler.
    const std::lock_guard guard(m_lock);
    m_kit = kit;
    m_surface = surface;
    TerminalDebugLog::log(TerminalDebugCategory::lifecycle,
        [&] { return QLatin1String("in-memory session surface=") + TerminalDebugText::presence(surface != nullptr); });
}

bool InMemoryTerminalSession::detachSurface(TerminalKitSurface expected)
{
    const std::lock_guard guard(m_lock);
    // If B was attached before the detach of A arrives, A no longer matches and B stays. The kit
    // pointer is left set, since it is used only after the handle is found non-null.
    if (m_surface == expected) {
        m_surface = nullptr;
        TerminalDebugLog::log(TerminalDebugCategory::lifecycle, [] { return QStringLiteral("in-memory session surface=nil matched"); });
        return true;
    }
    TerminalDebugLog::log(TerminalDebugCategory::lifecycle, [&] {
        return QLatin1String("in-memory session clear skipped expected=") + TerminalDebugText::presence(expected != nullptr)
            + QLatin1String(" current=") + TerminalDebugText::presence(m_surface != nullptr);
    });
    return false;
}

TerminalKitSurface InMemoryTerminalSession::attachedSurface()
{
    const std::lock_guard guard(m_lock);
    return m_surface;
}

std::optional<InMemoryTerminalViewport> InMemoryTerminalSession::lastViewport()
{
    const std::lock_guard guard(m_lock);
    return m_lastResize;
}

} // namespace kelvra

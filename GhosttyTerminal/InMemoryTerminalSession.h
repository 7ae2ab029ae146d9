#pragma once
// The host end of a terminal surface whose bytes come from elsewhere (an SSH session the
// engine runs): the host feeds the remote program's output in, and receives the bytes the
// terminal produces (keys, pastes, replies) through its write handler and every changed
// grid through its resize handler. Safe to use from any thread; the handlers are never
// called under the session's lock, so they may call back into the session.

#include "GhosttyTerminal/TerminalGridMetrics.h"
#include "GhosttyTerminal/TerminalKitTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvra {

class TerminalKit;

// The grid a session reports to its host: the same six values as the surface's grid. To the
// merge of `resize` a zero pixel size is "unknown".
using InMemoryTerminalViewport = TerminalGridMetrics;

class InMemoryTerminalSession {
public:
    using WriteHandler = std::function<void(const QByteArray& bytes)>;
    using ResizeHandler = std::function<void(const InMemoryTerminalViewport& viewport)>;

    InMemoryTerminalSession(WriteHandler writeHandler, ResizeHandler resizeHandler);
    InMemoryTerminalSession(const InMemoryTerminalSession&) = delete;
    InMemoryTerminalSession& operator=(const InMemoryTerminalSession&) = delete;

    // Host output into the terminal; dropped (not kept for later) while no surface is attached.
    void feed(QByteArrayView bytes);
    void feedText(const QString& text);
    // Bytes to the host as if the terminal had produced them.
    void sendInput(const QByteArray& bytes);
    // Merges with the last viewport (zero pixel sizes keep the last ones) and reports a change.
    void resize(const InMemoryTerminalViewport& viewport);
    void processExited(quint32 exitCode, quint64 runtimeMs);
    // The visible screen; absent while detached, or when the kit cannot read it (off the
    // main thread it never can).
    std::optional<QString> screenText();

    // The kit's two receive callbacks; `session` is this object, not reference-counted.
    static void receiveBufferCallback(void* session, const quint8* bytes, size_t count);
    static void receiveResizeCallback(void* session, quint16 columns, quint16 rows, quint32 widthPixels,
        quint32 heightPixels);

    // Attaches the kit surface the controller just made with this session.
    void attachSurface(TerminalKit* kit, TerminalKitSurface surface);
    // Detaches `expected` if it is still the attached surface (absent equals absent); a
    // session that already serves another surface keeps it. Answers whether it detached.
    bool detachSurface(TerminalKitSurface expected);
    TerminalKitSurface attachedSurface();
    std::optional<InMemoryTerminalViewport> lastViewport();

private:
    std::mutex m_lock;
    TerminalKit* m_kit = nullptr;
    TerminalKitSurface m_surface = nullptr;
    std::optional<InMemoryTerminalViewport> m_lastResize;
    const WriteHandler m_writeHandler;
    const ResizeHandler m_resizeHandler;
};

// Where a surface's bytes come from: a session of the host, or a process the kit runs.
// Copies share the session; two backends are equal when they are both `exec` or carry the
// very same session.
struct TerminalSessionBackend {
    std::shared_ptr<InMemoryTerminalSession> session;

    static TerminalSessionBackend exec() { return {}; }
    static TerminalSessionBackend inMemory(std::shared_ptr<InMemoryTerminalSession> session)
    {
        return { std::move(session) };
    }
    bool isInMemory() const { return session != nullptr; }

    friend bool operator==(const TerminalSessionBackend& a, const TerminalSessionBackend& b)
    {
        return a.session == b.session;
    }
};

} // namespace kelvra

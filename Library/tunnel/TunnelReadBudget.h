#pragma once
// What the connections of one listener may hold together of frames not yet whole. Each
// connection buffers up to kAllowanceBytes on its own; a frame longer than that first
// reserves its whole length here, all or nothing, and until it can, its connection is not
// read (its bytes wait with the kernel and its peer). A reservation lasts until the frame is
// whole, and at most frameTime(): a peer that starts a large frame and stalls is dropped,
// so it cannot keep the others waiting. Main thread.

#include <QObject>

#include <chrono>

namespace kelvra {

class TunnelReadBudget : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kAllowanceBytes = 32 * 1024;
    // Four frames of the largest size at once.
    static constexpr qint64 kSharedBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::seconds kFrameTime { 10 };

    explicit TunnelReadBudget(qint64 sharedBytes = kSharedBytes, std::chrono::milliseconds frameTime = kFrameTime, QObject* parent = nullptr);

    // Takes `bytes` of the shared room, or nothing when that much is not free.
    bool reserve(qint64 bytes);
    void release(qint64 bytes);
    qint64 reserved() const { return m_reserved; }
    std::chrono::milliseconds frameTime() const { return m_frameTime; }

Q_SIGNALS:
    // Room was given back: connections waiting for it try again.
    void released();

private:
    qint64 m_shared;
    std::chrono::milliseconds m_frameTime;
    qint64 m_reserved = 0;
};

} // namespace kelvra

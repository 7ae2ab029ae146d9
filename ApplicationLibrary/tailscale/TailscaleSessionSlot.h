#pragma once
// Where a Tailscale view model keeps the stream it opened (a status subscription or a
// ping), so that none runs on unseen: each request takes a generation; a session that
// arrives for an older request, or after close(), is closed at once, and one that replaces
// another closes it. Main thread.

#include "Library/tunnel/ZovavuTestSession.h"

#include <memory>

namespace kelvra {

class TailscaleSessionSlot {
public:
    // A new request: every earlier one is stale from now on.
    quint64 begin() { return ++m_generation; }
    bool isCurrent(quint64 generation) const { return generation == m_generation; }

    // Keeps `session` when `generation` is current and it is still `wanted`; else closes it.
    void adopt(quint64 generation, std::shared_ptr<ZovavuTestSession> session, bool wanted);
    // Closes the kept session; requests under way become stale.
    void close();
    // Lets the kept session go without closing it (its stream has ended); requests under
    // way become stale.
    void release();

private:
    std::shared_ptr<ZovavuTestSession> m_session;
    quint64 m_generation = 0;
};

} // namespace kelvra

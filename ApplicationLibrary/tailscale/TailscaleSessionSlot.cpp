/*
 * Holds at most one open session, with a rising counter that tells the latest request from those
 * overtaken.
 */
#include "ApplicationLibrary/tailscale/TailscaleSessionSlot.h"

namespace kelvra {

void TailscaleSessionSlot::adopt(quint64 generation, std::shared_ptr<ZovavuTestSession> session, bool wanted)
{
    if (!session) {
        return;
    }
    if (!wanted || !isCurrent(generation)) {
        // Only the late arrival is closed; a session already kept stays in place.
        session->close();
        return;
    }
    if (m_session) {
        m_session->close();
    }
    m_session = std::move(session);
}

void TailscaleSessionSlot::close()
{
    // Rises even when the slot is empty: a request begun as 4 then finds 5 and cannot fill the
    // slot.
    ++m_generation;
    if (m_session) {
        m_session->close();
    }
    m_session.reset();
}

void TailscaleSessionSlot::release()
{
    ++m_generation;
    m_session.reset();
}

} // namespace kelvra

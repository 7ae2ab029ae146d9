/*
 * Collects output under one lock and hands it out in portions. append() grows the last item until
 * a report follows it, and take() removes items from the front, splitting one that exceeds the
 * budget. m_bytes counts what still waits.
 */
#include "GhosttyTerminal/TerminalOutputQueue.h"

namespace kelvra {

TerminalOutputQueue::TerminalOutputQueue(qsizetype tickBudget, qsizetype reliefThreshold)
    : m_tickBudget(tickBudget)
    , m_reliefThreshold(reliefThreshold)
{
}

bool TerminalOutputQueue::append(QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
        return false;
    }
    const std::lock_guard guard(m_lock);
    // Bytes that follow a report need an item of their own, or they would lose their place after
    // it.
    if (m_items.empty() || m_items.back().exit || m_items.back().shellEnded) {
        m_items.push_back({});
    }
    m_items.back().bytes.append(bytes.data(), bytes.size());
    m_bytes += bytes.size();
    const bool relieve = m_bytes > m_reliefThreshold && !m_reliefPosted;
    // Raised under the same lock as the test, so only one of several appending threads is told to
    // relieve.
    m_reliefPosted = m_reliefPosted || relieve;
    return relieve;
}

void TerminalOutputQueue::appendExit(quint32 exitCode, quint64 runtimeMs)
{
    const std::lock_guard guard(m_lock);
    m_items.push_back({ {}, std::pair(exitCode, runtimeMs), false });
}

void TerminalOutputQueue::appendShellEnded()
{
    const std::lock_guard guard(m_lock);
    m_items.push_back({ {}, std::nullopt, true });
}

TerminalOutputQueue::Batch TerminalOutputQueue::take()
{
    Batch batch;
    const std::lock_guard guard(m_lock);
    qsizetype taken = 0;
    // Only bytes use up the budget. With a budget of 10 and items of 6 and 7 bytes, the batch gets
    // 6 and 4, and 3 wait.
    while (!m_items.empty() && taken < m_tickBudget) {
        Item& front = m_items.front();
        const qsizetype room = m_tickBudget - taken;
        if (front.bytes.size() > room) {
            // Reports are queued without bytes, so an item that needs splitting has none to lose.
            batch.items.push_back({ front.bytes.first(room), std::nullopt, false });
            front.bytes.remove(0, room);
            taken += room;
            break;
        }
        taken += front.bytes.size();
        batch.items.push_back(std::move(front));
        m_items.erase(m_items.begin());
    }
    m_bytes -= taken;
    batch.more = !m_items.empty();
    // Cleared even if much remains, so the next append can ask again.
    m_reliefPosted = false;
    return batch;
}

} // namespace kelvra

/*
 * Works out when the next secret check may run from two kinds of record, one per address and one
 * for the whole listener. failed() adds to both, allowedAt() takes the later of their moments, and
 * succeeded() clears the address's record but leaves the listener's.
 */
#include "Library/tunnel/RemoteControlFailureLimit.h"

#include <algorithm>

namespace kelvra {

RemoteControlFailureLimit::RemoteControlFailureLimit(Policy perAddress, Policy inAll)
    : m_perAddress(perAddress)
    , m_inAll(inAll)
{
}

RemoteControlFailureLimit::Clock::duration RemoteControlFailureLimit::delayAfter(const Policy& policy, int failures)
{
    // With kPerAddress, failures 1, 2 and 3 give 1, 2 and 4 seconds, and the 7th gives 64, cut to
    // 60. With kInAll, the 20th gives -1 and so no delay, the 21st 100 ms.
    const int doublings = failures - policy.freeFailures - 1;
    if (doublings < 0) {
        return Clock::duration::zero();
    }
    // Past 2^20 the ceiling has long been reached; the shift stays small.
    const auto delay = policy.firstDelay * (qint64(1) << std::min(doublings, 20));
    return std::min<Clock::duration>(delay, policy.maximumDelay);
}

bool RemoteControlFailureLimit::forgotten(const Policy& policy, const Record& record, Clock::time_point now)
{
    return record.failures > 0 && now - record.lastFailure >= policy.forgetAfter;
}

void RemoteControlFailureLimit::count(const Policy& policy, Record& record, Clock::time_point now)
{
    if (forgotten(policy, record, now)) {
        record = {};
    }
    ++record.failures;
    record.lastFailure = now;
    // Starting from a `next` that still lies ahead adds the delays up instead of letting them
    // overlap.
    record.next = std::max(record.next, now) + delayAfter(policy, record.failures);
}

bool RemoteControlFailureLimit::hasFailures(const QString& address, Clock::time_point now) const
{
    const auto it = m_addresses.constFind(address);
    return it != m_addresses.constEnd() && it->failures > 0 && !forgotten(m_perAddress, *it, now);
}

RemoteControlFailureLimit::Clock::time_point RemoteControlFailureLimit::allowedAt(const QString& address, Clock::time_point now) const
{
    if (!hasFailures(address, now)) {
        return now;
    }
    // hasFailures() has just found this entry, so the iterator is valid.
    const auto it = m_addresses.constFind(address);
    Clock::time_point allowed = std::max(now, it->next);
    if (!forgotten(m_inAll, m_all, now)) {
        allowed = std::max(allowed, m_all.next);
    }
    return allowed;
}

void RemoteControlFailureLimit::failed(const QString& address, Clock::time_point now)
{
    // Sweeping stale entries at each failure keeps the hash from growing with addresses that have
    // stopped trying.
    m_addresses.removeIf([&](const auto& entry) { return forgotten(m_perAddress, entry.value(), now); });
    count(m_perAddress, m_addresses[address], now);
    count(m_inAll, m_all, now);
}

void RemoteControlFailureLimit::succeeded(const QString& address) { m_addresses.remove(address); }

} // namespace kelvra

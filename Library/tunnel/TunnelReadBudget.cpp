/*
 * Counts bytes against a shared limit: reserve() subtracts before comparing, so a huge request
 * cannot overflow, and release() stops at zero and signals at each call.
 */
#include "Library/tunnel/TunnelReadBudget.h"

namespace kelvra {

TunnelReadBudget::TunnelReadBudget(qint64 sharedBytes, std::chrono::milliseconds frameTime, QObject* parent)
    : QObject(parent)
    , m_shared(sharedBytes)
    , m_frameTime(frameTime)
{
}

bool TunnelReadBudget::reserve(qint64 bytes)
{
    if (bytes < 0 || bytes > m_shared - m_reserved) {
        return false;
    }
    m_reserved += bytes;
    return true;
}

void TunnelReadBudget::release(qint64 bytes)
{
    m_reserved = std::max<qint64>(0, m_reserved - bytes);
    Q_EMIT released();
}

} // namespace kelvra
